// bench.exe PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL OUTPUT-FOLDER [--rounds N]
//
// Runs the program and the floor, in turn, against the simulator (fixed
// seed, no faults) for N rounds (3 if not given), each the same way: start,
// Connect, Start, 10 s of idle polling on the real timer, 10,000 ticks sent
// as fast as they are taken, Close. Prints for every figure the median of
// the rounds for both and the ratio program / floor, and writes every run
// and the table as CSV to the output folder (a Windows path).
#include "BenchDevice.h"
#include "DialogDriver.h"
#include "HostProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr unsigned kTicks = 10000;
constexpr DWORD kIdleMs = 10000;

// One run of one program; the figures in the order of the table.
enum Figure
{
    kStartMs,
    kConnectMs,
    kTickWallUs,
    kTickCpuUs,
    kIdleCpuPercent,
    kIdleWakeupsPerSecond,
    kPeakResidentKB,
    kPrivateKB,
    kGdiObjects,
    kUserObjects,
    kHandles,
    kExitMs,
    kFigureCount
};

const struct
{
    const char* pszName;  // for the table
    const char* pszKey;   // for the CSV
    const char* pszFormat;
} figures[kFigureCount] = {
    {"process start to main dialog shown (ms)", "start_ms", "%.1f"},
    {"Connect click to status shown (ms)", "connect_ms", "%.2f"},
    {"tick, wall time (us)", "tick_wall_us", "%.0f"},
    {"tick, program's CPU time (us)", "tick_cpu_us", "%.0f"},
    {"idle polling, CPU (%)", "idle_cpu_percent", "%.3f"},
    {"idle polling, wake-ups per second", "idle_wakeups_per_s", "%.1f"},
    {"peak working set after the ticks (KB)", "peak_working_set_kb", "%.0f"},
    {"private bytes after the ticks (KB)", "private_kb", "%.0f"},
    {"GDI objects after the ticks", "gdi_objects", "%.0f"},
    {"USER objects (windows) after the ticks", "user_objects", "%.0f"},
    {"handles after the ticks", "handles", "%.0f"},
    {"Close click to process end (ms)", "exit_ms", "%.1f"},
};

using Run = std::vector<double>;

bool Measure(const std::string& exePath, Run& run, std::string& failure)
{
    run.assign(kFigureCount, 0);
    DialogDriver program;
    auto fail = [&] {
        failure = program.Failure();
        program.Kill();
        return false;
    };
    if (!program.Start(exePath, BenchDeviceEnvironment(), run[kStartMs]) ||
        !program.Connect(run[kConnectMs]) || !program.StartPolling())
        return fail();

    // Idle: nothing but the program's own timer; nothing here touches it.
    HostFigures before, after;
    ReadHostFigures(program.Sampler().HostProcessId(), before);
    ::Sleep(kIdleMs);
    ReadHostFigures(program.Sampler().HostProcessId(), after);
    run[kIdleCpuPercent] = static_cast<double>(after.nCpuNs - before.nCpuNs) / (kIdleMs * 1e4);
    run[kIdleWakeupsPerSecond] = static_cast<double>(after.nWakeups - before.nWakeups) * 1000 / kIdleMs;

    ReadHostFigures(program.Sampler().HostProcessId(), before);
    const double msStart = NowMs();
    for (unsigned i = 0; i < kTicks; ++i)
    {
        if (!program.Tick())
            return fail();
    }
    run[kTickWallUs] = (NowMs() - msStart) * 1000 / kTicks;
    ReadHostFigures(program.Sampler().HostProcessId(), after);
    run[kTickCpuUs] = static_cast<double>(after.nCpuNs - before.nCpuNs) / 1000 / kTicks;

    const ProcessSample sample = program.Sampler().Sample();
    run[kPeakResidentKB] = sample.nPeakResidentKB;
    run[kPrivateKB] = sample.nPrivateKB;
    run[kGdiObjects] = sample.nGdiObjects;
    run[kUserObjects] = sample.nWindows;
    run[kHandles] = sample.nHandles;

    if (!program.Close(run[kExitMs]))
        return fail();
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Formatted(const char* pszFormat, double value)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, pszFormat, value);
    return szText;
}
}  // namespace

int main(int argc, char** argv)
{
    unsigned long nRounds = 3;
    char* pszEnd = nullptr;
    if (!(argc == 5 || (argc == 7 && std::strcmp(argv[5], "--rounds") == 0 &&
                        (nRounds = std::strtoul(argv[6], &pszEnd, 10)) > 0 && *pszEnd == '\0')))
    {
        std::fprintf(stderr, "usage: bench PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL OUTPUT-FOLDER [--rounds N]\n");
        return 2;
    }
    const std::string folder = argv[4];
    if (!RegisterSimulator(argv[3]))
    {
        std::fprintf(stderr, "bench: cannot register the simulator %s\n", argv[3]);
        return 1;
    }
    ::CreateDirectoryA(folder.c_str(), nullptr);
    FILE* pRuns = std::fopen((folder + "\\runs.csv").c_str(), "w");
    if (pRuns == nullptr)
    {
        std::fprintf(stderr, "bench: cannot write to %s\n", folder.c_str());
        return 1;
    }
    std::fprintf(pRuns, "round,subject");
    for (const auto& figure : figures)
        std::fprintf(pRuns, ",%s", figure.pszKey);
    std::fprintf(pRuns, "\n");

    // The two in turn, the first of each round alternating, so that neither
    // always runs on a machine the other has just warmed.
    const char* const subjects[2] = {"program", "floor"};
    std::vector<Run> runs[2];
    for (unsigned long nRound = 1; nRound <= nRounds; ++nRound)
    {
        for (int nTurn = 0; nTurn < 2; ++nTurn)
        {
            const int nSubject = (nTurn + static_cast<int>(nRound) + 1) % 2;
            Run run;
            std::string failure;
            std::printf("round %lu/%lu: %s\n", nRound, nRounds, subjects[nSubject]);
            std::fflush(stdout);
            if (!Measure(argv[1 + nSubject], run, failure))
            {
                std::fprintf(stderr, "bench: the %s failed: %s\n", subjects[nSubject], failure.c_str());
                std::fclose(pRuns);
                return 1;
            }
            std::fprintf(pRuns, "%lu,%s", nRound, subjects[nSubject]);
            for (int i = 0; i < kFigureCount; ++i)
                std::fprintf(pRuns, ",%s", Formatted(figures[i].pszFormat, run[i]).c_str());
            std::fprintf(pRuns, "\n");
            runs[nSubject].push_back(run);
        }
    }
    std::fclose(pRuns);

    FILE* pTable = std::fopen((folder + "\\summary.csv").c_str(), "w");
    if (pTable != nullptr)
        std::fprintf(pTable, "figure,program,floor,ratio\n");
    std::printf("\nmedians of %lu round(s)\n%-42s %10s %10s %14s\n", nRounds, "", "program", "floor",
                "program/floor");
    for (int i = 0; i < kFigureCount; ++i)
    {
        std::vector<double> values[2];
        for (int nSubject = 0; nSubject < 2; ++nSubject)
            for (const Run& run : runs[nSubject])
                values[nSubject].push_back(run[i]);
        const double program = Median(values[0]);
        const double floor = Median(values[1]);
        const std::string ratio = floor > 0 ? Formatted("%.2f", program / floor) : "-";
        std::printf("%-42s %10s %10s %14s\n", figures[i].pszName,
                    Formatted(figures[i].pszFormat, program).c_str(),
                    Formatted(figures[i].pszFormat, floor).c_str(), ratio.c_str());
        if (pTable != nullptr)
            std::fprintf(pTable, "%s,%s,%s,%s\n", figures[i].pszKey,
                         Formatted(figures[i].pszFormat, program).c_str(),
                         Formatted(figures[i].pszFormat, floor).c_str(), ratio.c_str());
    }
    if (pTable != nullptr)
        std::fclose(pTable);
    return 0;
}
