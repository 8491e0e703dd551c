// bench.exe PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL OUTPUT-FOLDER [--rounds N] [--short]
//
// Runs the program and the floor against the simulator (fixed seed, no
// faults) for N rounds (4 if not given), after starting and closing each
// once unmeasured. In each round both are started,
// then measured in turn on the same spot of the desktop: Connect clicks,
// 10 s of idle polling on the real timer, 10,000 ticks sent as fast as they
// are taken; then both are closed. Prints for every figure the median of
// the rounds for both and the ratio program / floor, and writes every run
// and the table as CSV to the output folder (a Windows path). --short runs a
// few hundred ticks, a short idle and a few clicks: it shows that the
// measurement works, in seconds, and its figures mean little.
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
// How much each round measures.
struct Workload
{
    unsigned nTicks;
    DWORD nIdleMs;
    unsigned nConnects;
};
constexpr Workload kFullWorkload = {10000, 10000, 10};
constexpr Workload kShortWorkload = {400, 1000, 3};

// One run of one program; the figures in the order of the table.
enum Figure
{
    kStartMs,
    kFirstConnectMs,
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
    {"first Connect click to status shown (ms)", "first_connect_ms", "%.2f"},
    {"later Connect clicks, median (ms)", "connect_ms", "%.2f"},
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ticks, idle time and Connect clicks are measured in blocks, the two
// programs taking turns, each block with the measured dialog in front: a
// change in the machine's load then falls on both alike.
constexpr unsigned kTickBlocks = 20;
constexpr unsigned kIdleBlocks = 5;
// Where both dialogs stand while measured: the same place on the desktop.
constexpr int kLeft = 60;
constexpr int kTop = 40;
// A pause between the two starts and the two closes: what Wine does after a
// process has shown its dialog or ended (the desktop's and the server's own
// work) is not to fall on the other's figure.
constexpr DWORD kSettleMs = 1000;

// One round: both programs started, measured in turn and closed; the
// first one starts first and leads every turn.
bool MeasureRound(const char* const paths[2], int nFirst, const Workload& workload, Run runs[2],
                  std::string& failure)
{
    const unsigned nTicks = workload.nTicks;
    const DWORD nIdleMs = workload.nIdleMs;
    const unsigned nConnects = workload.nConnects;
    DialogDriver drivers[2];
    const int order[2] = {nFirst, 1 - nFirst};
    auto fail = [&](int nSubject)
    {
        failure = drivers[nSubject].Failure();
        return false;  // the drivers end the processes
    };
    for (int nSubject : order)
    {
        runs[nSubject].assign(kFigureCount, 0);
        if (!drivers[nSubject].Start(paths[nSubject], BenchDeviceEnvironment(),
                                     runs[nSubject][kStartMs]))
            return fail(nSubject);
        ::Sleep(kSettleMs);
    }

    std::vector<double> connects[2];
    for (unsigned i = 0; i < nConnects; ++i)
    {
        for (int nSubject : order)
        {
            DialogDriver& driver = drivers[nSubject];
            double ms = 0;
            if (!driver.BringToFront(kLeft, kTop) || !driver.Connect(ms) ||
                (i + 1 < nConnects && !driver.Disconnect()))
                return fail(nSubject);
            connects[nSubject].push_back(ms);
        }
    }
    for (int nSubject : order)
    {
        // The first loads the component; the others find it loaded.
        runs[nSubject][kFirstConnectMs] = connects[nSubject].front();
        runs[nSubject][kConnectMs] = Median(
            std::vector<double>(connects[nSubject].begin() + 1, connects[nSubject].end()));
        if (!drivers[nSubject].StartPolling())
            return fail(nSubject);
    }

    // Idle: nothing but the programs' own timers; nothing here touches the
    // one measured.
    for (unsigned nBlock = 0; nBlock < kIdleBlocks; ++nBlock)
    {
        for (int nSubject : order)
        {
            DialogDriver& driver = drivers[nSubject];
            if (!driver.BringToFront(kLeft, kTop))
                return fail(nSubject);
            HostFigures before, after;
            ReadHostFigures(driver.Sampler().HostProcessId(), before);
            ::Sleep(nIdleMs / kIdleBlocks);
            ReadHostFigures(driver.Sampler().HostProcessId(), after);
            runs[nSubject][kIdleCpuPercent] += static_cast<double>(after.nCpuNs - before.nCpuNs) /
                                               (nIdleMs * 1e4);
            runs[nSubject][kIdleWakeupsPerSecond] += static_cast<double>(after.nWakeups -
                                                                         before.nWakeups) *
                                                     1000 / nIdleMs;
        }
    }

    for (unsigned nBlock = 0; nBlock < kTickBlocks; ++nBlock)
    {
        for (int nSubject : order)
        {
            DialogDriver& driver = drivers[nSubject];
            if (!driver.BringToFront(kLeft, kTop))
                return fail(nSubject);
            HostFigures before, after;
            ReadHostFigures(driver.Sampler().HostProcessId(), before);
            const double msStart = NowMs();
            for (unsigned i = 0; i < nTicks / kTickBlocks; ++i)
            {
                if (!driver.Tick())
                    return fail(nSubject);
            }
            runs[nSubject][kTickWallUs] += (NowMs() - msStart) * 1000 / nTicks;
            ReadHostFigures(driver.Sampler().HostProcessId(), after);
            runs[nSubject][kTickCpuUs] += static_cast<double>(after.nCpuNs - before.nCpuNs) / 1000 /
                                          nTicks;
        }
    }

    for (int nSubject : order)
    {
        const ProcessSample sample = drivers[nSubject].Sampler().Sample();
        Run& run = runs[nSubject];
        run[kPeakResidentKB] = sample.nPeakResidentKB;
        run[kPrivateKB] = sample.nPrivateKB;
        run[kGdiObjects] = sample.nGdiObjects;
        run[kUserObjects] = sample.nWindows;
        run[kHandles] = sample.nHandles;
    }
    for (int nSubject : order)
    {
        if (!drivers[nSubject].Close(runs[nSubject][kExitMs]))
            return fail(nSubject);
        ::Sleep(kSettleMs);
    }
    return true;
}

// Each program once, unmeasured: the first start in a prefix pays for what
// Wine sets up only once (the desktop, its services, the file cache).
bool WarmUp(const char* const paths[2], std::string& failure)
{
    for (int nSubject = 0; nSubject < 2; ++nSubject)
    {
        DialogDriver driver;
        double ms = 0;
        if (!driver.Start(paths[nSubject], BenchDeviceEnvironment(), ms) || !driver.Close(ms))
        {
            failure = driver.Failure();
            return false;
        }
    }
    return true;
}

std::string Formatted(const char* pszFormat, double value)
{
    char szText[64];
    std::snprintf(szText, sizeof szText, pszFormat, value);
    return szText;
}

// The options after the four paths: --rounds N, --short.
bool ParseOptions(int argc, char** argv, unsigned long& nRounds, Workload& workload)
{
    for (int i = 5; i < argc; ++i)
    {
        char* pszEnd = nullptr;
        if (std::strcmp(argv[i], "--short") == 0)
            workload = kShortWorkload;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && argv[i + 1][0] >= '1' &&
                 argv[i + 1][0] <= '9' && (nRounds = std::strtoul(argv[i + 1], &pszEnd, 10)) > 0 &&
                 *pszEnd == '\0')
            ++i;
        else
            return false;
    }
    return argc >= 5;
}
}  // namespace

int main(int argc, char** argv)
{
    unsigned long nRounds = 4;
    Workload workload = kFullWorkload;
    if (!ParseOptions(argc, argv, nRounds, workload))
    {
        std::fprintf(
            stderr,
            "usage: bench PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL OUTPUT-FOLDER [--rounds N] [--short]\n");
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

    // The one that starts first and leads every turn alternates from round
    // to round, so that neither always runs on a machine the other has just
    // warmed.
    const char* const subjects[2] = {"program", "floor"};
    const char* const paths[2] = {argv[1], argv[2]};
    std::vector<Run> runs[2];
    std::string warmUpFailure;
    if (!WarmUp(paths, warmUpFailure))
    {
        std::fprintf(stderr, "bench: the warm-up failed: %s\n", warmUpFailure.c_str());
        std::fclose(pRuns);
        return 1;
    }
    for (unsigned long nRound = 1; nRound <= nRounds; ++nRound)
    {
        const int nFirst = static_cast<int>((nRound + 1) % 2);
        std::printf("round %lu/%lu: %s first\n", nRound, nRounds, subjects[nFirst]);
        std::fflush(stdout);
        Run run[2];
        std::string failure;
        if (!MeasureRound(paths, nFirst, workload, run, failure))
        {
            std::fprintf(stderr, "bench: round %lu failed: %s\n", nRound, failure.c_str());
            std::fclose(pRuns);
            return 1;
        }
        for (int nSubject = 0; nSubject < 2; ++nSubject)
        {
            std::fprintf(pRuns, "%lu,%s", nRound, subjects[nSubject]);
            for (int i = 0; i < kFigureCount; ++i)
                std::fprintf(pRuns, ",%s",
                             Formatted(figures[i].pszFormat, run[nSubject][i]).c_str());
            std::fprintf(pRuns, "\n");
            runs[nSubject].push_back(run[nSubject]);
        }
    }
    std::fclose(pRuns);

    FILE* pTable = std::fopen((folder + "\\summary.csv").c_str(), "w");
    if (pTable != nullptr)
        std::fprintf(pTable, "figure,program,floor,ratio\n");
    std::printf("\nmedians of %lu round(s)\n%-42s %10s %10s %14s\n", nRounds, "", "program",
                "floor", "program/floor");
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
