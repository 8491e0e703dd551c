// What a random run leaves behind when the program under test dies or
// hangs: an access violation or a run that stops making progress still
// prints the run's report (its seed and events) and the totals so far, so
// that tools/stress can count it as a break and go on from the next seed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct RunTotals
{
    int nRuns = 0;
    long long nEvents = 0;
    long long nFaults = 0;
    int nBreaks = 0;
};

// The line tools/stress reads; nNextSeed is where a following run goes on.
std::string TotalsLine(const RunTotals& totals, uint64_t nNextSeed);

class RunGuard
{
public:
    // Installs the crash filter and starts the watchdog, which ends the
    // process when no event has run for nHangSeconds.
    RunGuard(const RunTotals& totals, unsigned nHangSeconds);
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard();

    // The run in progress: its seed, how to report it, and how many
    // events it has run.
    void Begin(uint64_t nSeed, std::function<std::string()> report,
               std::function<long long()> events);
    void End();
    // An event ran: the run is making progress.
    static void Progress();
};
