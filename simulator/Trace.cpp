#include "Trace.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <olectl.h>
#include <string>

#include "LocalFile.h"
#include "LocalPath.h"
#include "contract/AsciiText.h"
#include "contract/ResultNames.h"
#include "device/ModuleInterfaces.h"

namespace sim
{

namespace
{

CRITICAL_SECTION g_lock;
// True while g_lock is initialised. Trace and TraceStop test it before they enter the lock,
// because entering an uninitialised critical section is undefined.
bool g_lockReady = false;
HANDLE g_file = INVALID_HANDLE_VALUE;
// Raised only under g_lock, so the numbers follow the order of the lines this process writes.
// TraceStop does not reset it.
unsigned long g_sequence = 0;

}  // namespace

void TraceInitialize()
{
    if (!g_lockReady)
    {
        InitializeCriticalSection(&g_lock);
        g_lockReady = true;
    }
}

void TraceStart(const std::wstring& path)
{
    if (!g_lockReady || path.empty())
        return;
    std::wstring windowsPath;
    std::string reason;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (LocalPath(path, windowsPath, reason))
    {
        file = OpenLocalFile(windowsPath, FileUse::AppendTrace, reason);
        if (file == INVALID_HANDLE_VALUE)
            reason = "\"" + InertAsciiEscaped(windowsPath.data(), windowsPath.size()) +
                     "\": " + reason;
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        const std::string line = "DuvantelSimulator: no trace: DUVANTEL_SIM_TRACE " + reason + "\n";
        OutputDebugStringA(line.c_str());
        return;
    }
    EnterCriticalSection(&g_lock);
    g_file = file;
    LeaveCriticalSection(&g_lock);
}

void TraceStop()
{
    if (!g_lockReady)
        return;
    EnterCriticalSection(&g_lock);
    if (g_file != INVALID_HANDLE_VALUE)
    {
        CloseHandle(g_file);
        g_file = INVALID_HANDLE_VALUE;
    }
    // The lock is left before it is deleted, and the flag is cleared last, so that a later
    // TraceStart initialises it again.
    LeaveCriticalSection(&g_lock);
    DeleteCriticalSection(&g_lock);
    g_lockReady = false;
}

bool TraceEnabled()
{
    return g_file != INVALID_HANDLE_VALUE;
}

void Trace(const char* format, ...)
{
    if (!g_lockReady || g_file == INVALID_HANDLE_VALUE)
        return;
    char line[1024];
    EnterCriticalSection(&g_lock);
    // Two unsigned long values and two spaces take at most 22 characters, so the message always
    // has most of the buffer left.
    int head = std::snprintf(line, sizeof line, "%lu %lu ", GetCurrentProcessId(), ++g_sequence);
    va_list args;
    va_start(args, format);
    int body = std::vsnprintf(line + head, sizeof line - head - 1, format, args);
    va_end(args);
    // vsnprintf returns the length the whole message would have had, which may exceed what was
    // stored, and a negative value on an error, which counts as an empty message. The limit of
    // 1022 is also the number of characters stored when a line is cut: the newline then replaces
    // the NUL at index 1022, and 1023 bytes are written.
    size_t length = head + (body < 0 ? 0 : static_cast<size_t>(body));
    if (length > sizeof line - 2)
        length = sizeof line - 2;
    line[length++] = '\n';
    DWORD written = 0;
    // Unbuffered: each line is in the file once WriteFile returns.
    WriteFile(g_file, line, static_cast<DWORD>(length), &written, nullptr);
    LeaveCriticalSection(&g_lock);
}

ShortText HresultText(HRESULT hr)
{
    ShortText out{};
    if (const char* name = KnownResultName(hr))
    {
        std::snprintf(out.text, sizeof out.text, "%s", name);
        return out;
    }
    std::snprintf(out.text, sizeof out.text, "0x%08lX", static_cast<unsigned long>(hr));
    return out;
}

namespace
{

ShortText GuidText(REFGUID guid)
{
    ShortText out{};
    std::snprintf(out.text, sizeof out.text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return out;
}

ShortText Named(const char* name)
{
    ShortText out{};
    std::snprintf(out.text, sizeof out.text, "%s", name);
    return out;
}

}  // namespace

ShortText InterfaceText(REFIID iid)
{
    if (IsEqualIID(iid, IID_IUnknown))
        return Named("IUnknown");
    if (IsEqualIID(iid, IID_IClassFactory))
        return Named("IClassFactory");
    if (IsEqualIID(iid, IID_IModule))
        return Named("IModule");
    if (IsEqualIID(iid, IID_IModuleIdentity))
        return Named("IModuleIdentity");
    if (IsEqualIID(iid, IID_IModuleRuntime))
        return Named("IModuleRuntime");
    if (IsEqualIID(iid, IID_IMarshal))
        return Named("IMarshal");
    return GuidText(iid);
}

ShortText ClassText(REFCLSID clsid)
{
    if (IsEqualCLSID(clsid, CLSID_Module))
        return Named("CLSID_Module");
    if (IsEqualCLSID(clsid, CLSID_ModuleRuntime))
        return Named("CLSID_ModuleRuntime");
    return GuidText(clsid);
}

ShortText FloatText(double value)
{
    // Handled before "%g" because C runtimes differ in how they spell NaN and infinity.
    if (std::isnan(value))
        return Named("NaN");
    if (std::isinf(value))
        return Named(value < 0 ? "-inf" : "inf");
    ShortText out{};
    std::snprintf(out.text, sizeof out.text, "%g", value);
    return out;
}

namespace
{

// The escape of InertAsciiEscaped, into a fixed buffer (no heap: the trace
// is written from DllMain too), cut with "..." where it is full.
LongText EscapedInto(const wchar_t* text, size_t length, bool quoted, bool plainBackslash)
{
    LongText out{};
    size_t at = 0;
    const size_t room = sizeof out.text - 8;  // space for an escape, "..." and the quotes
    if (quoted)
        out.text[at++] = '"';
    for (size_t i = 0; i < length; ++i)
    {
        if (at >= room - 8)
        {
            std::memcpy(out.text + at, "...", 3);
            at += 3;
            break;
        }
        wchar_t c = text[i];
        if (c == L'\\')
        {
            out.text[at++] = '\\';
            if (!plainBackslash)
                out.text[at++] = '\\';
        }
        else if (IsInertAscii(c))
        {
            out.text[at++] = static_cast<char>(c);
        }
        else
        {
            at += std::snprintf(out.text + at, 7, "\\u%04X", static_cast<unsigned>(c));
        }
    }
    if (quoted)
        out.text[at++] = '"';
    out.text[at] = '\0';
    return out;
}

}  // namespace

LongText QuotedText(const wchar_t* text, size_t length)
{
    return EscapedInto(text, length, true, false);
}

LongText EscapedPath(const wchar_t* text)
{
    return EscapedInto(text, std::wcslen(text), false, true);
}

LongText Utf8Text(const wchar_t* text)
{
    LongText out{};
    // The length of -1 converts the terminator as well. A text too long for the buffer makes the
    // call fail and may leave part of it behind, so the result is emptied rather than cut.
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, out.text, sizeof out.text - 1, nullptr, nullptr))
        out.text[0] = '\0';
    return out;
}

}  // namespace sim
