// The call trace: one line per event, appended and flushed as it happens to
// the file that DUVANTEL_SIM_TRACE names, so that a crash or a kill loses
// nothing already done. Every function here but TraceStart is safe to call
// at any time, from DllMain included, and never throws; without a trace
// file they do nothing. The line format is described in README.md. Every
// text from outside (the fault text, a recording's lines, device names,
// paths) reaches the trace escaped with InertAsciiEscaped
// (contract/AsciiText.h), so that nothing outside can shape the file into
// a script.
#pragma once

#include <windows.h>

#include <string>

namespace sim
{

// Readies the lock; in DllMain.
void TraceInitialize();
// Opens the trace file for appending, outside the loader lock; an empty
// path turns tracing off. A path that starts with '/' is taken as a Unix
// path under Wine's Z:. A path that breaks the rule of LocalPath.h and
// LocalFile.h leaves tracing off, with the reason on OutputDebugString.
void TraceStart(const std::wstring& path);
void TraceStop();
bool TraceEnabled();

// Writes one line, printf-style, after the process id and sequence number.
// Lines longer than the internal buffer are cut.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Small fixed-size texts for the trace, so that formatting needs no heap.
struct ShortText
{
    char text[48];
};
struct LongText
{
    char text[640];
};

// "S_OK", "E_FAIL", ... for well-known codes, otherwise "0x8007048F".
ShortText HresultText(HRESULT hr);
// "IModule", "IClassFactory", ... or the GUID in braces.
ShortText InterfaceText(REFIID iid);
// "CLSID_Module", "CLSID_ModuleRuntime" or the GUID in braces.
ShortText ClassText(REFCLSID clsid);
// A single-precision value as the trace shows it: %g, or NaN, inf, -inf.
ShortText FloatText(double value);
// A wide string in double quotes, escaped as InertAsciiEscaped does: '\'
// as "\\", '"', the characters a shell acts on and every character outside
// printable ASCII as \uXXXX (an embedded NUL as \u0000).
LongText QuotedText(const wchar_t* text, size_t length);
// A wide string as UTF-8, unquoted (for our own registry keys).
LongText Utf8Text(const wchar_t* text);
// A path, unquoted, escaped as QuotedText does but for '\', which stays
// as it is.
LongText EscapedPath(const wchar_t* text);

}  // namespace sim
