// DuvantelCheck: a console diagnostic of the Duvantel module component, for
// the engineer who sees "Cannot connect to device" and needs to know why.
// See check/README.md.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ModuleSession.h"
#include "Options.h"
#include "RegistrationCheck.h"
#include "Recording.h"
#include "Report.h"

int main(int argc, char** argv)
{
    CheckOptions options;
    std::string strError;
    if (!ParseOptions(argc, argv, options, strError))
    {
        std::fprintf(stderr, "DuvantelCheck: %s\n\n%s", strError.c_str(), UsageText());
        return kExitUsage;
    }
    if (options.bHelp)
    {
        std::fputs(UsageText(), stdout);
        return kExitPassed;
    }
    Recording recording;
    if (!options.strRecordPath.empty() && !recording.Open(options.strRecordPath, strError))
    {
        std::fprintf(stderr, "DuvantelCheck: %s\n\n%s", strError.c_str(), UsageText());
        return kExitUsage;
    }

    // The report is UTF-8; a console shows it as such while the check runs,
    // and gets its own code page back at the end.
    DWORD nMode = 0;
    const bool bConsole = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &nMode) != FALSE;
    const UINT nConsoleCodePage = bConsole ? ::GetConsoleOutputCP() : 0;
    if (bConsole)
        ::SetConsoleOutputCP(CP_UTF8);

    Report report(stdout, !options.bJson);
    CheckRegistration(report);
    RunModuleSession(options, report, recording.IsOpen() ? &recording : nullptr);
    report.Finish();
    if (bConsole)
        ::SetConsoleOutputCP(nConsoleCodePage);

    if (!recording.Close())
    {
        std::fprintf(stderr, "DuvantelCheck: the recording \"%s\" could not be written completely\n",
                     options.strRecordPath.c_str());
        return kExitRecordNotWritten;
    }
    return report.ExitStatus();
}
