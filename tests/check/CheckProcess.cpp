#include "CheckProcess.h"

#include "DesktopDriver.h"

#include <cstring>
#include <sstream>

namespace
{
CheckPaths g_paths;

}  // namespace

std::vector<std::string> CheckRun::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string CheckRun::Summary() const
{
    const std::vector<std::string> lines = Lines();
    return lines.empty() ? std::string() : lines.back();
}

std::string CheckRun::LineStartingWith(const std::string& start) const
{
    for (const std::string& line : Lines())
    {
        if (line.rfind(start, 0) == 0)
            return line;
    }
    return std::string();
}

const CheckPaths& Paths()
{
    return g_paths;
}

void SetPaths(CheckPaths paths)
{
    g_paths = std::move(paths);
}

CheckRun RunCheck(const std::string& arguments, const Environment& environment)
{
    CheckRun run;
    const std::string outputPath = g_paths.work + "\\check-output.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE hOutput = ::CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hOutput == INVALID_HANDLE_VALUE)
    {
        run.output = "cannot create " + outputPath;
        return run;
    }
    std::string block = EnvironmentBlockWith(environment);
    std::string commandLine = "\"" + g_paths.check + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = hOutput;
    startup.hStdError = hOutput;
    PROCESS_INFORMATION info = {};
    const BOOL bStarted = ::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, &block[0],
                                           nullptr, &startup, &info);
    ::CloseHandle(hOutput);
    if (!bStarted)
    {
        run.output = "cannot start " + commandLine;
        return run;
    }
    // A guard against a hung child only; nothing is measured.
    if (::WaitForSingleObject(info.hProcess, 120000) != WAIT_OBJECT_0)
    {
        ::TerminateProcess(info.hProcess, 0xFFFFFFFF);
        ::WaitForSingleObject(info.hProcess, 5000);
    }
    ::GetExitCodeProcess(info.hProcess, &run.nExitStatus);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);

    HANDLE hRead = ::CreateFileA(outputPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (hRead != INVALID_HANDLE_VALUE)
    {
        char buffer[4096];
        DWORD cbRead = 0;
        while (::ReadFile(hRead, buffer, sizeof buffer, &cbRead, nullptr) && cbRead > 0)
            run.output.append(buffer, cbRead);
        ::CloseHandle(hRead);
    }
    return run;
}

bool CallSimulatorExport(const char* pszExport)
{
    HMODULE hSimulator = ::LoadLibraryA(g_paths.simulator.c_str());
    auto pfnExport = hSimulator ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(::GetProcAddress(hSimulator, pszExport))
                                : nullptr;
    const bool bDone = pfnExport != nullptr && SUCCEEDED(pfnExport());
    if (hSimulator != nullptr)
        ::FreeLibrary(hSimulator);
    return bDone;
}
