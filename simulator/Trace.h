// The call trace: one line per event, appended and flushed as it happens to
// the file that DUVANTEL_SIM_TRACE names, so that a crash or a kill loses
// nothing already done. Every function here is safe to call at any time,
// from DllMain included, and never throws; without a trace file they do
// nothing. The line format is described in README.md.
#pragma once

#include <windows.h>

namespace sim
{

// Opens the trace file for appending; a null or empty path turns tracing
// off. A path that starts with '/' is taken as a Unix path under Wine's Z:.
void TraceStart(const wchar_t* path);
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
// A wide string in double quotes; '"' and '\' escaped with '\', every other
// character outside printable ASCII as \uXXXX (an embedded NUL as \u0000).
LongText QuotedText(const wchar_t* text, size_t length);
// A wide string as UTF-8, unquoted (for paths).
LongText Utf8Text(const wchar_t* text);

}  // namespace sim
