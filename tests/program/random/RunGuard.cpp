/*
 * Holds the random run in progress in process-wide variables, because the crash filter and the
 * watchdog thread receive no RunGuard to ask. The constructor sets up both, Begin and End bracket
 * each run, and Progress moves a counter that the watchdog samples about once a second. Either of
 * them prints the run's report and totals through ReportDeath. The variables are shared, so one
 * guard at a time can be in use.
 */
#include "RunGuard.h"

#include <CallLog.h>

#include <windows.h>

#include <cinttypes>
#include <cstdio>

namespace
{
const RunTotals* guardedTotals = nullptr;
std::function<std::string()> currentReport;
std::function<long long()> currentEvents;
uint64_t currentSeed = 0;
bool bRunning = false;
volatile LONG nProgress = 0;
volatile LONG bStopWatchdog = 0;
unsigned nHangLimitSeconds = 0;
HANDLE hWatchdog = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

// Prints what is known of the run that ended the process, and the totals
// with this run counted as one more run and one more break.
void ReportDeath(const std::string& how)
{
    std::printf("\n%s in the random run with seed %" PRIu64 "\n", how.c_str(), currentSeed);
    if (currentReport)
        std::printf("%s", currentReport().c_str());
    // Works on a copy, so that the caller's totals stay as they were after the last finished run.
    RunTotals totals = guardedTotals ? *guardedTotals : RunTotals();
    ++totals.nRuns;
    ++totals.nBreaks;
    if (currentEvents)
        totals.nEvents += currentEvents();
    // The next seed is one past the run that died, so a restart does not meet the same death
    // again.
    std::printf("%s\n", TotalsLine(totals, currentSeed + 1).c_str());
    std::fflush(stdout);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pInfo)
{
    const EXCEPTION_RECORD* pRecord = pInfo->ExceptionRecord;
    if (bRunning)
        ReportDeath(Printf("CRASH: exception 0x%08lX at %p",
                           static_cast<unsigned long>(pRecord->ExceptionCode),
                           pRecord->ExceptionAddress));
    // Ends the process without the system's own error box, which would wait for a click.
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI Watch(LPVOID)
{
    LONG nLastSeen = -1;
    unsigned nStillSeconds = 0;
    while (!bStopWatchdog)
    {
        ::Sleep(1000);
        const LONG nNow = nProgress;
        // Counts samples in a row without progress; a new event or the gap between two runs sets
        // it back to 0. With a limit of 60, the counter must stand still for 60 samples.
        nStillSeconds = nNow == nLastSeen && bRunning ? nStillSeconds + 1 : 0;
        nLastSeen = nNow;
        if (nStillSeconds >= nHangLimitSeconds)
        {
            ReportDeath(Printf("HANG: no event for %u s", nStillSeconds));
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
    }
    return 0;
}
}  // namespace

std::string TotalsLine(const RunTotals& totals, uint64_t nNextSeed)
{
    return Printf(
        "random runs: %d runs, %lld events, %lld faults injected, %d invariant breaks; next seed %" PRIu64,
        totals.nRuns, totals.nEvents, totals.nFaults, totals.nBreaks, nNextSeed);
}

RunGuard::RunGuard(const RunTotals& totals, unsigned nHangSeconds)
{
    guardedTotals = &totals;
    nHangLimitSeconds = nHangSeconds;
    bStopWatchdog = 0;
    previousFilter = ::SetUnhandledExceptionFilter(&OnUnhandledException);
    hWatchdog = ::CreateThread(nullptr, 0, &Watch, nullptr, 0, nullptr);
}

RunGuard::~RunGuard()
{
    // The watchdog looks at this flag between sleeps, so the wait below can take about a second.
    bStopWatchdog = 1;
    if (hWatchdog != nullptr)
    {
        ::WaitForSingleObject(hWatchdog, INFINITE);
        ::CloseHandle(hWatchdog);
    }
    ::SetUnhandledExceptionFilter(previousFilter);
    guardedTotals = nullptr;
}

void RunGuard::Begin(uint64_t nSeed, std::function<std::string()> report,
                     std::function<long long()> events)
{
    currentSeed = nSeed;
    currentReport = std::move(report);
    currentEvents = std::move(events);
    // Set once the seed and both callbacks are in place, since a death reported from here on uses
    // them.
    bRunning = true;
    Progress();
}

void RunGuard::End()
{
    bRunning = false;
    // The callbacks may refer to the caller's run, so End must come before that run is destroyed.
    currentReport = nullptr;
    currentEvents = nullptr;
}

void RunGuard::Progress()
{
    ::InterlockedIncrement(&nProgress);
}
