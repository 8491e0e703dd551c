// bench.exe PROGRAM.EXE FLOOR.EXE SIMULATOR.DLL OUTPUT-FOLDER [--rounds N] [--short]
//
// Runs the program and the floor against the simulator (fixed seed, no
// faults) for N rounds (4 if not given), after starting and closing each
// once unmeasured. In each round both are started,
// then measured in turn on the same spot of the desktop: Connect clicks,
// 10 s of idle polling on the real timer, 10,000 ticks sent as fast as they
// are taken; then both are closed. Prints for every figure the median of
// the rounds for both, and the median of the rounds' own ratios program /
// floor with their range (a round's two figures were measured side by
// side, so its ratio does not move with the machine's load as the figures
// do), and writes every run and the table as CSV to the output folder (a
// Windows path). --short runs a
// few hundred ticks, a short idle and a few clicks: it shows that the
// measurement works, in seconds, and its figures mean little.
#include "BenchDevice.h"
#include "DialogDriver.h"
#include "HostProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// What one block cost the program measured: wall time, and its Linux
// process's CPU time and wake-ups.
struct BlockCost
{
    double msWall;
    double nCpuNs;
    double nWakeups;
};

// One round's two programs: started, measured in turn and closed; the
// first one starts first and leads every turn.
class Round
{
public:
    Round(const char* const paths[2], int nFirst) : m_paths(paths), m_order{nFirst, 1 - nFirst}
    {
        m_runs[0].assign(kFigureCount, 0);
        m_runs[1].assign(kFigureCount, 0);
    }

    bool Measure(const Workload& workload);
    const Run& Figures(int nSubject) const { return m_runs[nSubject]; }
    const std::string& Failure() const { return m_failure; }

private:
    using Work = std::function<bool(DialogDriver&)>;
    using Add = std::function<void(Run&, const BlockCost&)>;

    bool StartBoth();
    bool MeasureConnects(unsigned nConnects);
    bool MeasureIdle(DWORD nIdleMs);
    bool MeasureTicks(unsigned nTicks);
    void SampleCounts();
    bool CloseBoth();
    // nBlocks blocks of work for each program in turn, each with its dialog
    // in front; add takes each block's cost into the program's run.
    bool InBlocks(unsigned nBlocks, const Work& work, const Add& add);
    bool Fail(int nSubject)
    {
        m_failure = m_drivers[nSubject].Failure();
        return false;  // the drivers end the processes
    }

    const char* const* m_paths;
    const int m_order[2];
    DialogDriver m_drivers[2];
    Run m_runs[2];
    std::string m_failure;
};

bool Round::Measure(const Workload& workload)
{
    if (!StartBoth() || !MeasureConnects(workload.nConnects) || !MeasureIdle(workload.nIdleMs) ||
        !MeasureTicks(workload.nTicks))
        return false;
    SampleCounts();
    return CloseBoth();
}

bool Round::StartBoth()
{
    for (int nSubject : m_order)
    {
        if (!m_drivers[nSubject].Start(m_paths[nSubject], BenchDeviceEnvironment(),
                                       m_runs[nSubject][kStartMs]))
            return Fail(nSubject);
        ::Sleep(kSettleMs);
    }
    return true;
}

// Connect clicks in turn, a Disconnect after each but the last; then
// polling started. The first click loads the component, the others find it
// loaded.
bool Round::MeasureConnects(unsigned nConnects)
{
    std::vector<double> connects[2];
    for (unsigned i = 0; i < nConnects; ++i)
    {
        for (int nSubject : m_order)
        {
            DialogDriver& driver = m_drivers[nSubject];
            double ms = 0;
            if (!driver.BringToFront(kLeft, kTop) || !driver.Connect(ms) ||
                (i + 1 < nConnects && !driver.Disconnect()))
                return Fail(nSubject);
            connects[nSubject].push_back(ms);
        }
    }
    for (int nSubject : m_order)
    {
        m_runs[nSubject][kFirstConnectMs] = connects[nSubject].front();
        m_runs[nSubject][kConnectMs] = Median(
            std::vector<double>(connects[nSubject].begin() + 1, connects[nSubject].end()));
        if (!m_drivers[nSubject].StartPolling())
            return Fail(nSubject);
    }
    return true;
}

// Nothing but the programs' own timers; nothing here touches the one
// measured.
bool Round::MeasureIdle(DWORD nIdleMs)
{
    return InBlocks(
        kIdleBlocks,
        [&](DialogDriver&)
        {
            ::Sleep(nIdleMs / kIdleBlocks);
            return true;
        },
        [&](Run& run, const BlockCost& cost)
        {
            run[kIdleCpuPercent] += cost.nCpuNs / (nIdleMs * 1e4);
            run[kIdleWakeupsPerSecond] += cost.nWakeups * 1000 / nIdleMs;
        });
}

bool Round::MeasureTicks(unsigned nTicks)
{
    return InBlocks(
        kTickBlocks,
        [&](DialogDriver& driver)
        {
            for (unsigned i = 0; i < nTicks / kTickBlocks; ++i)
            {
                if (!driver.Tick())
                    return false;
            }
            return true;
        },
        [&](Run& run, const BlockCost& cost)
        {
            run[kTickWallUs] += cost.msWall * 1000 / nTicks;
            run[kTickCpuUs] += cost.nCpuNs / 1000 / nTicks;
        });
}

bool Round::InBlocks(unsigned nBlocks, const Work& work, const Add& add)
{
    for (unsigned nBlock = 0; nBlock < nBlocks; ++nBlock)
    {
        for (int nSubject : m_order)
        {
            DialogDriver& driver = m_drivers[nSubject];
            if (!driver.BringToFront(kLeft, kTop))
                return Fail(nSubject);
            HostFigures before, after;
            ReadHostFigures(driver.Sampler().HostProcessId(), before);
            const double msStart = NowMs();
            if (!work(driver))
                return Fail(nSubject);
            const double msWall = NowMs() - msStart;
            ReadHostFigures(driver.Sampler().HostProcessId(), after);
            add(m_runs[nSubject], {msWall, static_cast<double>(after.nCpuNs - before.nCpuNs),
                                   static_cast<double>(after.nWakeups - before.nWakeups)});
        }
    }
    return true;
}

void Round::SampleCounts()
{
    for (int nSubject : m_order)
    {
        const ProcessSample sample = m_drivers[nSubject].Sampler().Sample();
        Run& run = m_runs[nSubject];
        run[kPeakResidentKB] = sample.nPeakResidentKB;
        run[kPrivateKB] = sample.nPrivateKB;
        run[kGdiObjects] = sample.nGdiObjects;
        run[kUserObjects] = sample.nWindows;
        run[kHandles] = sample.nHandles;
    }
}

bool Round::CloseBoth()
{
    for (int nSubject : m_order)
    {
        if (!m_drivers[nSubject].Close(m_runs[nSubject][kExitMs]))
            return Fail(nSubject);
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
const char* const kSubjects[2] = {"program", "floor"};

// What the table shows for one figure: the medians of each side, and the
// median and range of the rounds' own ratios (none when a floor's figure
// is 0).
struct Summary
{
    double program;
    double floor;
    bool bRatio;
    double ratio, ratioMin, ratioMax;
};

Summary Summarise(const std::vector<Run> runs[2], int nFigure)
{
    std::vector<double> values[2], ratios;
    for (size_t nRound = 0; nRound < runs[0].size(); ++nRound)
    {
        const double program = runs[0][nRound][nFigure];
        const double floor = runs[1][nRound][nFigure];
        values[0].push_back(program);
        values[1].push_back(floor);
        if (floor > 0)
            ratios.push_back(program / floor);
    }
    Summary summary = {
        Median(values[0]), Median(values[1]), ratios.size() == runs[0].size(), 0, 0, 0};
    if (summary.bRatio)
    {
        summary.ratio = Median(ratios);
        summary.ratioMin = *std::min_element(ratios.begin(), ratios.end());
        summary.ratioMax = *std::max_element(ratios.begin(), ratios.end());
    }
    return summary;
}

void PrintTable(const std::vector<Run> runs[2], FILE* pTable)
{
    if (pTable != nullptr)
        std::fprintf(pTable, "figure,program,floor,ratio,ratio_min,ratio_max\n");
    std::printf("\nmedians of %zu round(s); program/floor: the median of the rounds' own ratios,"
                " and their range\n%-42s %10s %10s %14s %12s\n",
                runs[0].size(), "", "program", "floor", "program/floor", "min-max");
    for (int i = 0; i < kFigureCount; ++i)
    {
        const Summary summary = Summarise(runs, i);
        const std::string program = Formatted(figures[i].pszFormat, summary.program);
        const std::string floor = Formatted(figures[i].pszFormat, summary.floor);
        const std::string ratio = summary.bRatio ? Formatted("%.3f", summary.ratio) : "-";
        const std::string range = summary.bRatio ? Formatted("%.3f", summary.ratioMin) + "-" +
                                                       Formatted("%.3f", summary.ratioMax)
                                                 : "-";
        std::printf("%-42s %10s %10s %14s %12s\n", figures[i].pszName, program.c_str(),
                    floor.c_str(), ratio.c_str(), range.c_str());
        if (pTable != nullptr)
            std::fprintf(pTable, "%s,%s,%s,%s,%s\n", figures[i].pszKey, program.c_str(),
                         floor.c_str(), ratio.c_str(),
                         summary.bRatio ? (Formatted("%.3f", summary.ratioMin) + "," +
                                           Formatted("%.3f", summary.ratioMax))
                                              .c_str()
                                        : "-,-");
    }
}

void WriteRunsHeader(FILE* pRuns)
{
    std::fprintf(pRuns, "round,subject");
    for (const auto& figure : figures)
        std::fprintf(pRuns, ",%s", figure.pszKey);
    std::fprintf(pRuns, "\n");
}

void WriteRuns(FILE* pRuns, unsigned long nRound, const Round& round)
{
    for (int nSubject = 0; nSubject < 2; ++nSubject)
    {
        std::fprintf(pRuns, "%lu,%s", nRound, kSubjects[nSubject]);
        for (int i = 0; i < kFigureCount; ++i)
            std::fprintf(pRuns, ",%s",
                         Formatted(figures[i].pszFormat, round.Figures(nSubject)[i]).c_str());
        std::fprintf(pRuns, "\n");
    }
}

// Which binaries are measured, and their sizes: the stripped ones as
// shipped, or the build's own.
void PrintSubjects(const char* const paths[2])
{
    for (int nSubject = 0; nSubject < 2; ++nSubject)
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        const unsigned long long nBytes =
            ::GetFileAttributesExA(paths[nSubject], GetFileExInfoStandard, &data)
                ? (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow
                : 0;
        std::printf("%s: %s, %llu bytes\n", kSubjects[nSubject], paths[nSubject], nBytes);
    }
}

// The rounds, each written to runs.csv as it ends; the one that starts
// first and leads every turn alternates from round to round, so that
// neither always runs on a machine the other has just warmed.
bool RunRounds(const char* const paths[2], unsigned long nRounds, const Workload& workload,
               FILE* pRuns, std::vector<Run> runs[2])
{
    for (unsigned long nRound = 1; nRound <= nRounds; ++nRound)
    {
        const int nFirst = static_cast<int>((nRound + 1) % 2);
        std::printf("round %lu/%lu: %s first\n", nRound, nRounds, kSubjects[nFirst]);
        std::fflush(stdout);
        Round round(paths, nFirst);
        if (!round.Measure(workload))
        {
            std::fprintf(stderr, "bench: round %lu failed: %s\n", nRound, round.Failure().c_str());
            return false;
        }
        WriteRuns(pRuns, nRound, round);
        runs[0].push_back(round.Figures(0));
        runs[1].push_back(round.Figures(1));
    }
    return true;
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
    WriteRunsHeader(pRuns);

    const char* const paths[2] = {argv[1], argv[2]};
    PrintSubjects(paths);
    std::vector<Run> runs[2];
    std::string warmUpFailure;
    if (!WarmUp(paths, warmUpFailure))
    {
        std::fprintf(stderr, "bench: the warm-up failed: %s\n", warmUpFailure.c_str());
        std::fclose(pRuns);
        return 1;
    }
    const bool bMeasured = RunRounds(paths, nRounds, workload, pRuns, runs);
    std::fclose(pRuns);
    if (!bMeasured)
        return 1;
    FILE* pTable = std::fopen((folder + "\\summary.csv").c_str(), "w");
    PrintTable(runs, pTable);
    if (pTable != nullptr)
        std::fclose(pTable);
    return 0;
}
