// Texts for the report: result codes with the system's message text, wide
// strings as UTF-8, and JSON literals.
#pragma once

#include "JsonValue.h"

#include <windows.h>

#include <string>

// "0x80004005".
std::string HexResult(HRESULT hr);
// "E_FAIL", "REGDB_E_CLASSNOTREG", ... for codes a reader of this report
// meets often; empty for others.
std::string ResultName(HRESULT hr);
// The system's message text (FormatMessage) for a result code, trimmed;
// for a Win32 code wrapped in an HRESULT the Win32 code's text. Empty where
// the system has none, and for success codes other than S_OK (the system's
// table would give the text of a Win32 error with the same number). The
// system's texts leave what they are about as inserts ("Bad EXE format for
// %1."): %1 becomes the subject, when the caller knows it, and any other
// insert "...", so that no raw insert reaches the reader.
std::string ResultMessage(HRESULT hr, const std::string& subject = std::string());
// "0x80004005 E_FAIL \"Unspecified error\"", leaving out what is empty.
std::string DescribeResult(HRESULT hr, const std::string& subject = std::string());

// A wide string (embedded NULs included) as UTF-8.
std::string Utf8(const wchar_t* pszText, size_t nLength);
std::string Utf8(const std::wstring& text);
// An ANSI code page text as UTF-8, for showing what the program shows.
std::string Utf8FromAnsi(const char* pszText);

// JSON values.
JsonValue JsonString(const std::string& utf8);
JsonValue JsonNumber(double value);  // null for NaN and infinities
JsonValue JsonInteger(long long value);
JsonValue JsonBool(bool value);

// A float as text that reads back as the same float: "%.9g", "nan", "inf".
std::string FloatText(double value);
