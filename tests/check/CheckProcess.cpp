/*
 * Runs the check program as a child process and hands its output and exit status to the tests.
 * SetPaths must come first, since the launches take the program, the simulator and the work
 * directory from the shared g_paths. RunCheckUntil sends the child's output to a file, waits for
 * the child to end or ends it, then reads the file into a CheckRun, whose methods split that text
 * anew on each call. Every run uses the same output file, so runs that share a work directory must
 * follow one another.
 */
#include "CheckProcess.h"

#include "DesktopDriver.h"

#include <cstring>
#include <sstream>

namespace
{
CheckPaths g_paths;

}  // namespace

// Gives the lines without their endings: "a\r\nb\r\n" becomes "a" and "b", with no empty line for
// the final newline.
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

// The last line of the output, so it is empty if the program printed nothing or ended with a blank
// line.
std::string CheckRun::Summary() const
{
    const std::vector<std::string> lines = Lines();
    return lines.empty() ? std::string() : lines.back();
}

std::string CheckRun::LineStartingWith(const std::string& start) const
{
    for (const std::string& line : Lines())
    {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test that does not search further.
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

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    // The explicit size, rather than -1, keeps the terminator out of the count, so the string has
    // no stray NUL at its end.
    const int nNeeded = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                              static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(nNeeded > 0 ? nNeeded : 0), L'\0');
    if (nNeeded > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                              nNeeded);
    return wide;
}

std::string FileText(const std::string& pathUtf8)
{
    std::string text;
    // Sharing for writing is needed because WaitForCheck reads the output while the child still
    // has it open for writing; without it the open would fail. A file that cannot be opened gives
    // the same empty text as an empty one.
    HANDLE hRead = ::CreateFileW(Wide(pathUtf8).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (hRead == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD cbRead = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so both conditions are needed to
    // stop.
    while (::ReadFile(hRead, buffer, sizeof buffer, &cbRead, nullptr) && cbRead > 0)
        text.append(buffer, cbRead);
    ::CloseHandle(hRead);
    return text;
}

namespace
{
// Until the child ends, or its output holds stopAt (when not empty): then
// it is ended at once, as a crash or a closed console window would end it.
void WaitForCheck(HANDLE hProcess, const std::string& outputPath, const std::string& stopAt)
{
    // A guard against a hung child only; nothing is measured.
    const DWORD nStart = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
    // 0x200, or 512 ms.
    while (::GetTickCount() - nStart < 120000)
    {
        // Without stopAt a single wait covers the whole limit; with it the wait is cut to 20 ms so
        // that the output is searched between waits.
        if (::WaitForSingleObject(hProcess, stopAt.empty() ? 120000 : 20) == WAIT_OBJECT_0)
            return;
        // Leaves by the same way as the time limit: the child is terminated with status
        // 0xFFFFFFFF, then waited for, because TerminateProcess returns before the process is
        // gone.
        if (!stopAt.empty() && FileText(outputPath).find(stopAt) != std::string::npos)
            break;
    }
    ::TerminateProcess(hProcess, 0xFFFFFFFF);
    ::WaitForSingleObject(hProcess, 5000);
}
}  // namespace

CheckRun RunCheckUntil(const std::string& arguments, const Environment& environment,
                       const std::string& stopAt)
{
    CheckRun run;
    const std::string outputPath = g_paths.work + "\\check-output.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // The child can write to this handle only because it is inheritable and CreateProcessW is told
    // to inherit handles. CREATE_ALWAYS empties the file, so stopAt cannot match text from an
    // earlier run.
    HANDLE hOutput = ::CreateFileW(Wide(outputPath).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hOutput == INVALID_HANDLE_VALUE)
    {
        run.output = "cannot create " + outputPath;
        return run;
    }
    std::string block = EnvironmentBlockWith(environment);
    // The quotes keep a program path with spaces as one argument.
    const std::string commandLine = "\"" + g_paths.check + "\"" +
                                    (arguments.empty() ? "" : " " + arguments);
    // The wide command line, so that arguments outside the ANSI code page
    // arrive as written.
    std::wstring wideCommandLine = Wide(commandLine);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    // One handle for both streams means one file position, so errors appear among the output in
    // the order written.
    startup.hStdOutput = hOutput;
    startup.hStdError = hOutput;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write to the command line, hence a buffer of its own. With creation flags
    // of 0 the environment block is taken as ANSI text, although the command line is wide.
    const BOOL bStarted = ::CreateProcessW(nullptr, &wideCommandLine[0], nullptr, nullptr, TRUE, 0,
                                           &block[0], nullptr, &startup, &info);
    ::CloseHandle(hOutput);
    if (!bStarted)
    {
        run.output = "cannot start " + commandLine;
        return run;
    }
    WaitForCheck(info.hProcess, outputPath, stopAt);
    ::GetExitCodeProcess(info.hProcess, &run.nExitStatus);
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    // Read only after the child has ended, so that the text is complete.
    run.output = FileText(outputPath);
    return run;
}

CheckRun RunCheck(const std::string& arguments, const Environment& environment)
{
    return RunCheckUntil(arguments, environment, std::string());
}

// Calls the export inside the test's own process, and unloads the DLL only after the call has
// returned. A DLL that does not load, an export not found and a failing HRESULT all give false.
bool CallSimulatorExport(const char* pszExport)
{
    HMODULE hSimulator = ::LoadLibraryA(g_paths.simulator.c_str());
    auto pfnExport = hSimulator ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                                      ::GetProcAddress(hSimulator, pszExport))
                                : nullptr;
    const bool bDone = pfnExport != nullptr && SUCCEEDED(pfnExport());
    if (hSimulator != nullptr)
        ::FreeLibrary(hSimulator);
    return bDone;
}
