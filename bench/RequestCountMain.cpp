// request_count.exe PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL TRACE [--ticks N]
//
// Counts the wineserver requests that the program's ticks make, against
// the floor's. The prefix's wineserver must write its trace of every
// request (wineserver -d1) to TRACE (a Windows path). Each of the two is
// started against the simulator (fixed seed, no faults), connected and
// polling; then N ticks (200 if not given) are sent between two marks this
// process leaves in the trace (named events). The requests that the
// dialog's thread made between the marks are counted, in total and by
// request. Exit status 0 when the program made no more than the floor, 1
// when it made more (or a step failed), 2 on bad arguments. Requests are a
// count, not a time: the result is the same on a busy machine.
#include "BenchDevice.h"
#include "DialogDriver.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace
{
constexpr unsigned kWarmUpTicks = 20;
// The program's own 500 ms timer runs besides the ticks sent, in both, and
// its ticks fall into the count as the time goes: one program may get one
// more of them than the other. Its requests are the slack.
constexpr unsigned kTimerTicksOfSlack = 1;

const char* const kSubjects[2] = {"program", "floor"};

struct Count
{
    unsigned long nTotal = 0;
    std::map<std::string, unsigned long> byRequest;
};

std::string MarkName(const char* pszSubject, const char* pszWhere)
{
    return std::string("duvantel-request-count-") + pszWhere + "-" + pszSubject;
}

// A line of the trace that this process's thread makes, and only it.
void Mark(const std::string& name)
{
    HANDLE hEvent = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (hEvent != nullptr)
        ::CloseHandle(hEvent);
}

bool Failed(const char* pszSubject, const DialogDriver& driver)
{
    std::fprintf(stderr, "request_count: %s: %s\n", pszSubject, driver.Failure().c_str());
    return false;
}

// Started, connected and polling, N ticks between the marks, closed; the
// thread whose requests count.
bool TickBetweenMarks(const char* pszPath, const char* pszSubject, unsigned long nTicks,
                      DWORD& nThreadId)
{
    DialogDriver driver;
    double ms = 0;
    if (!driver.Start(pszPath, BenchDeviceEnvironment(), ms) || !driver.Connect(ms) ||
        !driver.StartPolling())
        return Failed(pszSubject, driver);
    for (unsigned i = 0; i < kWarmUpTicks; ++i)
    {
        if (!driver.Tick())
            return Failed(pszSubject, driver);
    }
    nThreadId = driver.DialogThreadId();
    Mark(MarkName(pszSubject, "begin"));
    for (unsigned long i = 0; i < nTicks; ++i)
    {
        if (!driver.Tick())
            return Failed(pszSubject, driver);
    }
    Mark(MarkName(pszSubject, "end"));
    return driver.Close(ms) || Failed(pszSubject, driver);
}

// The request of a trace line of that thread ("0024: get_message( ... )"),
// or empty for its replies ("0024: get_message() = 0 { ... }") and for
// other threads' lines.
std::string RequestOf(const std::string& line, const std::string& threadPrefix)
{
    if (line.compare(0, threadPrefix.size(), threadPrefix) != 0)
        return std::string();
    const size_t nOpen = line.find('(', threadPrefix.size());
    if (nOpen == std::string::npos || line.compare(nOpen, 4, "() =") == 0)
        return std::string();
    return line.substr(threadPrefix.size(), nOpen - threadPrefix.size());
}

// The thread's requests between the two marks of a subject.
bool CountBetweenMarks(const std::string& tracePath, const char* pszSubject, DWORD nThreadId,
                       Count& count)
{
    std::ifstream trace(tracePath);
    char szPrefix[16];
    std::snprintf(szPrefix, sizeof szPrefix, "%04lx: ", static_cast<unsigned long>(nThreadId));
    const std::string threadPrefix = szPrefix;
    const std::string begin = MarkName(pszSubject, "begin");
    const std::string end = MarkName(pszSubject, "end");
    bool bInside = false;
    std::string line;
    while (std::getline(trace, line))
    {
        if (!bInside)
        {
            bInside = line.find(begin) != std::string::npos;
            continue;
        }
        if (line.find(end) != std::string::npos)
            return true;
        const std::string request = RequestOf(line, threadPrefix);
        if (request.empty())
            continue;
        ++count.nTotal;
        ++count.byRequest[request];
    }
    std::fprintf(stderr, "request_count: %s: the marks are not both in %s\n", pszSubject,
                 tracePath.c_str());
    return false;
}

void PrintCounts(const Count counts[2], unsigned long nTicks)
{
    std::printf("wineserver requests of the dialog's thread in %lu ticks\n", nTicks);
    std::printf("%-32s %10s %10s\n", "", kSubjects[0], kSubjects[1]);
    std::map<std::string, bool> requests;
    for (int i = 0; i < 2; ++i)
        for (const auto& entry : counts[i].byRequest)
            requests[entry.first] = true;
    for (const auto& entry : requests)
    {
        const auto count = [&](int i)
        {
            auto it = counts[i].byRequest.find(entry.first);
            return it == counts[i].byRequest.end() ? 0UL : it->second;
        };
        std::printf("%-32s %10lu %10lu\n", entry.first.c_str(), count(0), count(1));
    }
    std::printf("%-32s %10lu %10lu\n", "all", counts[0].nTotal, counts[1].nTotal);
    std::printf("%-32s %10.2f %10.2f\n", "per tick", static_cast<double>(counts[0].nTotal) / nTicks,
                static_cast<double>(counts[1].nTotal) / nTicks);
}

bool ParseTicks(int argc, char** argv, unsigned long& nTicks)
{
    if (argc == 5)
        return true;
    char* pszEnd = nullptr;
    if (argc != 7 || std::strcmp(argv[5], "--ticks") != 0 || argv[6][0] < '1' || argv[6][0] > '9')
        return false;
    nTicks = std::strtoul(argv[6], &pszEnd, 10);
    return *pszEnd == '\0' && nTicks > 0 && nTicks <= 1000000;
}
}  // namespace

int main(int argc, char** argv)
{
    unsigned long nTicks = 200;
    if (!ParseTicks(argc, argv, nTicks))
    {
        std::fprintf(stderr, "usage: request_count PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL TRACE "
                             "[--ticks N]\n");
        return 2;
    }
    if (!RegisterSimulator(argv[3]))
    {
        std::fprintf(stderr, "request_count: cannot register the simulator %s\n", argv[3]);
        return 1;
    }
    Count counts[2];
    for (int i = 0; i < 2; ++i)
    {
        DWORD nThreadId = 0;
        if (!TickBetweenMarks(argv[1 + i], kSubjects[i], nTicks, nThreadId) ||
            !CountBetweenMarks(argv[4], kSubjects[i], nThreadId, counts[i]))
            return 1;
    }
    PrintCounts(counts, nTicks);
    const unsigned long nSlack = kTimerTicksOfSlack * counts[1].nTotal / nTicks;
    if (counts[0].nTotal > counts[1].nTotal + nSlack)
    {
        std::printf("request_count: the program made %lu requests more than the floor (%lu allowed "
                    "for the timer's own ticks)\n",
                    counts[0].nTotal - counts[1].nTotal, nSlack);
        return 1;
    }
    std::printf("request_count: the program made no more requests than the floor\n");
    return 0;
}
