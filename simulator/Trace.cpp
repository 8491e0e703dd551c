/*
 * Writes trace lines for the simulator and turns COM values into text for them. TraceStart must
 * run first: it sets up the lock that Trace and TraceStop use, and opens the file if a path is
 * given. From then on the file handle is the on/off switch, and Trace formats and writes each line
 * while it holds the lock. The text helpers share no state; they return fixed-size structs by
 * value, so a caller can pass the text member of a result straight to Trace as a "%s" argument.
 * TraceStop closes the file and then removes the lock.
 */
#include "Trace.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <olectl.h>

#include "device/ModuleInterfaces.h"
#include "contract/ResultNames.h"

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

void TraceStart(const wchar_t* path)
{
    // The lock is made even when no path follows; tracing is then off because g_file stays
    // invalid, not because the lock is absent.
    if (!g_lockReady)
    {
        InitializeCriticalSection(&g_lock);
        g_lockReady = true;
    }
    if (!path || !*path)
        return;
    wchar_t converted[MAX_PATH + 8];
    if (path[0] == L'/')
    {
        // Wine maps the Unix root to Z:, so a Unix path can be given as is.
        size_t n = wcslen(path);
        // The result needs n characters, two for "Z:" and one for the NUL. The buffer holds
        // MAX_PATH + 8 = 268, so a path of up to 265 characters fits, and a longer one leaves
        // tracing off.
        if (n + 3 > sizeof converted / sizeof converted[0])
            return;
        converted[0] = L'Z';
        converted[1] = L':';
        // Runs to i == n so that the terminator is copied too: "/tmp/a" becomes "Z:\tmp\a".
        for (size_t i = 0; i <= n; ++i)
            converted[i + 2] = path[i] == L'/' ? L'\\' : path[i];
        path = converted;
    }
    // Shared for reading, writing and deleting: a test reads the file while
    // the simulator still holds it, and several processes may append to it.
    g_file = CreateFileW(path, FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_file == INVALID_HANDLE_VALUE)
        OutputDebugStringW(L"DuvantelSimulator: cannot open the trace file\n");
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

LongText QuotedText(const wchar_t* text, size_t length)
{
    LongText out{};
    size_t at = 0;
    const size_t room = sizeof out.text - 8;  // space for an escape, "..." and the quotes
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
        if (c == L'"' || c == L'\\')
        {
            out.text[at++] = '\\';
            out.text[at++] = static_cast<char>(c);
        }
        else if (c >= 0x20 && c < 0x7F)
        {
            out.text[at++] = static_cast<char>(c);
        }
        else
        {
            // The size of 7 is six characters and the NUL; the next character overwrites that NUL,
            // since at advances by six only.
            at += std::snprintf(out.text + at, 7, "\\u%04X", static_cast<unsigned>(c));
        }
    }
    out.text[at++] = '"';
    out.text[at] = '\0';
    return out;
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
