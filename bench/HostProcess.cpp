#include "HostProcess.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A whole /proc file. Its size is unknown beforehand (the kernel reports 0).
std::string ReadProcFile(const std::string& path)
{
    std::string content;
    const HANDLE hFile = ::CreateFileA(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return content;
    char buffer[4096];
    DWORD nRead = 0;
    while (::ReadFile(hFile, buffer, sizeof buffer, &nRead, nullptr) && nRead > 0)
        content.append(buffer, nRead);
    ::CloseHandle(hFile);
    return content;
}

// The number after "key:" in a status file, or 0.
unsigned long long StatusField(const std::string& status, const char* pszKey)
{
    const size_t at = status.find(std::string("\n") + pszKey + ":");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(status.c_str() + at + std::strlen(pszKey) + 2, nullptr, 10);
}

template <class Visit>
void ForEachDirectory(const std::string& folder, Visit visit)
{
    WIN32_FIND_DATAA entry;
    const HANDLE hFind = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (entry.cFileName[0] >= '0' && entry.cFileName[0] <= '9')
            visit(std::string(entry.cFileName));
    } while (::FindNextFileA(hFind, &entry));
    ::FindClose(hFind);
}
}  // namespace

int FindHostProcess(const std::string& mark)
{
    int nFound = 0;
    ForEachDirectory(
        "Z:\\proc",
        [&](const std::string& pid)
        {
            if (nFound != 0)
                return;
            // The command line's words are separated by NULs, or by spaces
            // where Wine rewrote it.
            std::string commandLine = ' ' + ReadProcFile("Z:\\proc\\" + pid + "\\cmdline") + ' ';
            for (char& c : commandLine)
                if (c == '\0')
                    c = ' ';
            if (commandLine.find(' ' + mark + ' ') != std::string::npos)
                nFound = std::atoi(pid.c_str());
        });
    return nFound;
}

int OwnHostProcess()
{
    // The first field of stat is the process id.
    return std::atoi(ReadProcFile("Z:\\proc\\self\\stat").c_str());
}

bool ReadHostFigures(int nHostPid, HostFigures& figures)
{
    figures = HostFigures();
    const std::string folder = "Z:\\proc\\" + std::to_string(nHostPid);
    const std::string status = ReadProcFile(folder + "\\status");
    if (status.empty())
        return false;
    figures.nPeakResidentKB = static_cast<unsigned>(StatusField(status, "VmHWM"));
    // Every thread: Wine runs some of its own beside the program's.
    ForEachDirectory(folder + "\\task",
                     [&](const std::string& tid)
                     {
                         const std::string task = folder + "\\task\\" + tid;
                         // schedstat: time on the CPU (ns), time waiting for it, slices.
                         figures.nCpuNs += std::strtoull(ReadProcFile(task + "\\schedstat").c_str(),
                                                         nullptr, 10);
                         figures.nWakeups += StatusField(ReadProcFile(task + "\\status"),
                                                         "voluntary_ctxt_switches");
                     });
    return true;
}
