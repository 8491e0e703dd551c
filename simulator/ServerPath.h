// Whether a class's InprocServer32 value names this DLL. The value may name
// it in many spellings: another case, the short (8.3) names, in quotes, with
// environment strings (%ProgramFiles%), through another drive that maps the
// same folder; so the two are compared as files, not as texts.
#pragma once

#include <windows.h>

#include <string>

namespace sim
{

// The full path this DLL was loaded from, or empty when it cannot be had.
std::wstring ThisDllPath();

// The path the value names, as the loader would take it: without the
// quotes and the blanks around it, and with its environment strings
// expanded when the value is a REG_EXPAND_SZ. Empty when it names nothing.
std::wstring ServerPathOfValue(const std::wstring& value, DWORD type);

// True when both paths name one existing file. A path that names no file
// (a component deleted since) is never this DLL, which exists.
bool SameFile(const std::wstring& first, const std::wstring& second);

}  // namespace sim
