// request_count.exe PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL TRACE [--ticks N]
//
// Counts the wineserver requests that the program's ticks make, against
// the floor's. The prefix's wineserver must write its trace of every
// request (wineserver -d1) to TRACE (a Windows path). Each of the two is
// started against the simulator (fixed seed, no faults), connected and
// polling; then N ticks (200 if not given) are sent between two marks this
// process leaves in the trace (named events). Of the requests that the
// dialog's thread made between the marks, those it made while handling
// the ticks sent are what a tick costs, and are compared (the window
// lookups exactly, the total within Wine's own variance); all of them (the
// paints too, which Wine handles one way or another as the timing falls,
// and the program's own timer ticks) are printed beside. Exit status 0
// when the program's ticks made no more requests than the floor's, 1 when
// they made more (or a step failed), 2 on bad arguments.
// Requests are a count, not a time: the result is the same on a busy
// machine.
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
// Wine's own variance: how a tick's invalidations meet the paints still
// pending moves the requests of a tick's handling by up to 1 % from run to
// run (a few more get_update_region, get_window_property, set_caret_info).
// Twice that is the slack of the total; a lookup more per channel is 11 %.
// The lookups themselves (get_window_children) do not move, and are
// compared without slack.
constexpr unsigned long kSlackPercent = 2;
const std::string kLookup = "get_window_children";

const char* const kSubjects[2] = {"program", "floor"};

// Requests by name, and their sum.
struct Tally
{
    unsigned long nTotal = 0;
    std::map<std::string, unsigned long> byRequest;
    void Add(const std::string& request)
    {
        ++nTotal;
        ++byRequest[request];
    }
};

struct Count
{
    Tally inTicks;  // while handling the ticks sent
    Tally all;      // everything between the marks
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

// The reply that hands the thread a WM_TIMER sent from another process
// (type 5, MSG_OTHER_PROCESS in Wine's protocol): the handling of a tick
// sent begins; it ends with the thread's reply_message.
bool IsSentTickArriving(const std::string& line, const std::string& threadPrefix)
{
    return line.compare(0, threadPrefix.size() + 18, threadPrefix + "get_message() = 0 ") == 0 &&
           line.find(" msg=00000113,") != std::string::npos &&
           line.find(" type=5,") != std::string::npos;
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
    bool bInTick = false;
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
        if (IsSentTickArriving(line, threadPrefix))
            bInTick = true;
        const std::string request = RequestOf(line, threadPrefix);
        if (request.empty())
            continue;
        if (request == "reply_message")
            bInTick = false;
        if (bInTick)
            count.inTicks.Add(request);
        count.all.Add(request);
    }
    std::fprintf(stderr, "request_count: %s: the marks are not both in %s\n", pszSubject,
                 tracePath.c_str());
    return false;
}

void PrintTallies(const char* pszWhat, const Tally& program, const Tally& floor,
                  unsigned long nTicks)
{
    std::printf("%s\n%-32s %10s %10s\n", pszWhat, "", kSubjects[0], kSubjects[1]);
    std::map<std::string, bool> requests;
    for (const Tally* pTally : {&program, &floor})
        for (const auto& entry : pTally->byRequest)
            requests[entry.first] = true;
    const auto count = [](const Tally& tally, const std::string& request)
    {
        auto it = tally.byRequest.find(request);
        return it == tally.byRequest.end() ? 0UL : it->second;
    };
    for (const auto& entry : requests)
        std::printf("%-32s %10lu %10lu\n", entry.first.c_str(), count(program, entry.first),
                    count(floor, entry.first));
    std::printf("%-32s %10lu %10lu\n", "all", program.nTotal, floor.nTotal);
    std::printf("%-32s %10.2f %10.2f\n\n", "per tick", static_cast<double>(program.nTotal) / nTicks,
                static_cast<double>(floor.nTotal) / nTicks);
}

// The verdict on the requests of the ticks' handling, said.
bool ProgramMadeMore(const Tally& program, const Tally& floor)
{
    const auto lookups = [](const Tally& tally)
    {
        auto it = tally.byRequest.find(kLookup);
        return it == tally.byRequest.end() ? 0UL : it->second;
    };
    const unsigned long nProgram = program.nTotal;
    const unsigned long nFloor = floor.nTotal;
    const unsigned long nSlack = nFloor * kSlackPercent / 100;
    bool bMore = false;
    if (lookups(program) > lookups(floor))
    {
        std::printf("request_count: the program's ticks looked up %lu windows (%s), the floor's "
                    "%lu\n",
                    lookups(program), kLookup.c_str(), lookups(floor));
        bMore = true;
    }
    if (nFloor == 0 || nProgram > nFloor + nSlack)
    {
        std::printf("request_count: the program's ticks made %lu requests, the floor's %lu (%lu "
                    "more allowed)\n",
                    nProgram, nFloor, nSlack);
        bMore = true;
    }
    if (!bMore)
        std::printf("request_count: the program's ticks made no more requests than the floor's\n");
    return bMore;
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
    std::printf("wineserver requests of the dialog's thread, %lu ticks\n\n", nTicks);
    PrintTallies("while handling the ticks sent (compared)", counts[0].inTicks, counts[1].inTicks,
                 nTicks);
    PrintTallies("everything between the marks (paints and the timer's own ticks too)",
                 counts[0].all, counts[1].all, nTicks);
    return ProgramMadeMore(counts[0].inTicks, counts[1].inTicks) ? 1 : 0;
}
