/*
 * Sends one refusal to up to four places, ending with the one that blocks: the trace, the
 * debugger, standard error, then a message box. MessageBoxW does not return until the box is
 * closed, so the text outputs are complete before it opens. Standard error is used according to
 * the kind of handle the process holds, and the box according to its executable's name and its
 * command line.
 */
#include "RegistrationNotice.h"

#include <windows.h>

#include "Trace.h"

namespace sim
{

namespace
{

constexpr wchar_t kDllName[] = L"DuvantelSimulator.dll";

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// regsvr32's switches are words of their own: /s or -s, in either case.
bool CommandLineHasSilentSwitch(const wchar_t* line)
{
    bool quoted = false;
    const wchar_t* word = nullptr;
    // The loop also visits the terminator, so that a switch at the very end of the line is still
    // tested as a word.
    for (const wchar_t* p = line;; ++p)
    {
        const bool end = *p == L'\0' || (!quoted && IsBlank(*p));
        if (end && word != nullptr)
        {
            // A word keeps its quotes: /s is 2 long and matches, "/s" in quotes is 4 long and does
            // not.
            if (p - word == 2 && (word[0] == L'/' || word[0] == L'-') &&
                (word[1] == L's' || word[1] == L'S'))
                return true;
            word = nullptr;
        }
        if (*p == L'\0')
            return false;
        if (*p == L'"')
            quoted = !quoted;
        if (!end && word == nullptr)
            word = p;
    }
}

bool InRegsvr32WithAPerson()
{
    wchar_t host[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH);
    // A full buffer means the path was cut, so its last part cannot be trusted as the name.
    if (length == 0 || length >= MAX_PATH)
        return false;
    const wchar_t* name = host;
    for (const wchar_t* p = host; *p; ++p)
    {
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    }
    return _wcsicmp(name, L"regsvr32.exe") == 0 && !CommandLineHasSilentSwitch(GetCommandLineW());
}

// A console gets the text as text; a file or a pipe in the OEM code page,
// the one cmd's type and for /f read a program's output in.
void WriteToStandardError(const std::wstring& line)
{
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE ||
        GetFileType(error) == FILE_TYPE_UNKNOWN)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, which tells a console from a file or a
    // pipe.
    if (GetConsoleMode(error, &mode))
    {
        WriteConsoleW(error, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // The first conversion only measures; the explicit length keeps the terminator out of the
    // output.
    const int bytes = WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, line.c_str(), static_cast<int>(line.size()), &text[0], bytes,
                        nullptr, nullptr);
    WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

void ReportRegistrationRefused(const char* traceReason, const std::wstring& message)
{
    Trace("dll DllRegisterServer() refused: %s", traceReason);
    const std::wstring line = std::wstring(kDllName) + L": " + message + L"\r\n";
    OutputDebugStringW(line.c_str());
    WriteToStandardError(line);
    if (InRegsvr32WithAPerson())
        MessageBoxW(nullptr, message.c_str(), kDllName, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace sim
