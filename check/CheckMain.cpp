// DuvantelCheck: a console diagnostic of the Duvantel module component, for
// the engineer who sees "Cannot connect to device" and needs to know why.
// See check/README.md.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BuildIdentity.h"
#include "ModuleSession.h"
#include "Options.h"
#include "RegistrationCheck.h"
#include "Recording.h"
#include "Report.h"
#include "SystemText.h"

namespace
{
// Everything the check writes is UTF-8; a console shows it as such while
// the check runs, and gets its own code page back at the end.
class Utf8Console
{
public:
    Utf8Console()
    {
        DWORD nMode = 0;
        m_bConsole = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &nMode) != FALSE;
        if (!m_bConsole)
            return;
        m_nCodePage = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console()
    {
        if (m_bConsole)
            ::SetConsoleOutputCP(m_nCodePage);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    bool m_bConsole = false;
    UINT m_nCodePage = 0;
};

// Every DLL loaded by name from here on comes from the system folder, never
// from the folder the check was unpacked into or the current one: the
// component itself is loaded by the full path its registration gives.
// Looked up, since Windows 7 has it only with an update.
void LoadDllsFromSystemFolder()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC pAddress = hKernel ? ::GetProcAddress(hKernel, "SetDefaultDllDirectories") : nullptr;
    if (!pAddress)
        return;
    SetDefaultDllDirectoriesFunction pSetDefault;
    static_assert(sizeof pSetDefault == sizeof pAddress,
                  "a function pointer is a function pointer");
    std::memcpy(&pSetDefault, &pAddress, sizeof pSetDefault);
    pSetDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int RefuseUsage(const std::string& strError)
{
    std::fprintf(stderr, "DuvantelCheck: %s\n\n%s", strError.c_str(), UsageText());
    return kExitUsage;
}
}  // namespace

int main()
{
    LoadDllsFromSystemFolder();
    const Utf8Console console;
    CheckOptions options;
    std::string strError;
    if (!ParseOptions(CommandLineArguments(), options, strError))
        return RefuseUsage(strError);
    if (options.bHelp)
    {
        std::fputs(UsageText(), stdout);
        return kExitPassed;
    }
    if (options.bVersion)
    {
        std::printf("DuvantelCheck %s, commit %s\n", VersionText().c_str(), CommitText().c_str());
        return kExitPassed;
    }
    Recording recording;
    if (!options.recordPath.empty() && !recording.Open(options.recordPath, strError))
        return RefuseUsage(strError);

    Report report(stdout, !options.bJson);
    CheckRegistration(report);
    RunModuleSession(options, report, recording.IsOpen() ? &recording : nullptr);
    report.Finish();

    if (!recording.Close())
    {
        std::fprintf(stderr,
                     "DuvantelCheck: the recording \"%s\" could not be written completely\n",
                     Utf8(options.recordPath).c_str());
        return kExitRecordNotWritten;
    }
    return report.ExitStatus();
}
