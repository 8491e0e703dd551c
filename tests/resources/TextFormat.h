// Small formatting helpers, so that a mismatch prints both sides readably.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Resource texts are UTF-16; gtest prints UTF-8 best.
std::string Utf8(const std::wstring& text);

// "0x" and `digits` upper-case hexadecimal digits.
std::string Hex(DWORD value, int digits = 8);

// "\"text\"", for texts that may be empty.
std::string Quoted(const std::wstring& text);

// One line for each entry, each ended by a newline.
std::string Lines(const std::vector<std::string>& lines);
