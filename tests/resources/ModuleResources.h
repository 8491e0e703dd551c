// Access to the resources a module carries: the bytes of one resource in one
// language, and the list of everything the module holds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Every resource of the program is U.S. English.
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

struct ResourceBytes
{
    const BYTE* data = nullptr;
    DWORD size = 0;
};

// The resource `type`/`id` in `language`, or an empty ResourceBytes when
// the module has no such resource.
// `type` is one of the RT_ constants.
ResourceBytes FindResourceBytes(HMODULE module, LPCSTR type, WORD id, WORD language = kUsEnglish);

// One line per resource, "type <t> name <n> language <l>", in the order the
// module's resource directory lists them (sorted by type, name, language).
// Manifests are left out: the toolchain links one of its own.
std::vector<std::string> ListResources(HMODULE module);
