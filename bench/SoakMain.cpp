// soak.exe PROGRAM.EXE SIMULATOR.DLL (--minutes N | --ticks N)
//
// Runs the program against the simulator (fixed seed, no faults), connects
// and starts polling: its own 500 ms timer runs, and ticks are sent besides
// as fast as the program takes them. Every 30 s, and at the end, it samples
// what the process holds and prints the series; then it closes the program
// and says whether the figures ended where they started. Exit status 0 when
// they did, 1 when something grew or the program failed, 2 on bad
// arguments.
#include "BenchDevice.h"
#include "DialogDriver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Ticks before the first sample: the first ones bring the heap, the edit
// controls' buffers and the drawing caches to their working size, which is
// set-up, not growth.
constexpr unsigned kWarmUpTicks = 500;
constexpr double kSampleEveryMs = 30000;
// Committed private memory may differ by this much between the first and
// the last sample (see the README: heap blocks are committed in steps of a
// few pages, and the point at which one was taken is chance).
constexpr unsigned kPrivateSlackKB = 64;

void Usage()
{
    std::fprintf(stderr, "usage: soak PROGRAM.EXE SIMULATOR.DLL (--minutes N | --ticks N)\n");
}

bool ParseCount(const char* pszText, unsigned long& nValue)
{
    char* pszEnd = nullptr;
    nValue = std::strtoul(pszText, &pszEnd, 10);
    return *pszText >= '0' && *pszText <= '9' && *pszEnd == '\0' && nValue > 0;
}

void PrintSample(double msElapsed, unsigned long nTicks, const ProcessSample& sample)
{
    std::printf("%8.0f %9lu %8u %5u %8u %11u %12u\n", msElapsed / 1000, nTicks, sample.nHandles,
                sample.nGdiObjects, sample.nWindows, sample.nPrivateKB, sample.nPeakResidentKB);
    std::fflush(stdout);
}

// How long the soak runs: a number of ticks, or of minutes.
struct Limit
{
    bool bByTicks;
    unsigned long nValue;
};

bool ParseArguments(int argc, char** argv, Limit& limit)
{
    if (argc != 5 ||
        (std::strcmp(argv[3], "--minutes") != 0 && std::strcmp(argv[3], "--ticks") != 0) ||
        !ParseCount(argv[4], limit.nValue))
        return false;
    limit.bByTicks = std::strcmp(argv[3], "--ticks") == 0;
    return true;
}

bool Failed(const DialogDriver& program)
{
    std::fprintf(stderr, "soak: %s\n", program.Failure().c_str());
    return false;
}

// Started, connected, polling, and past the warm-up ticks.
bool StartPolling(DialogDriver& program, const char* pszPath)
{
    double ms = 0;
    if (!program.Start(pszPath, BenchDeviceEnvironment(), ms) || !program.Connect(ms) ||
        !program.StartPolling())
        return Failed(program);
    for (unsigned i = 0; i < kWarmUpTicks; ++i)
    {
        if (!program.Tick())
            return Failed(program);
    }
    return true;
}

// Ticks until the limit, sampling every kSampleEveryMs and at the end; the
// first and the last sample.
bool TickAndSample(DialogDriver& program, const Limit& limit, ProcessSample& first,
                   ProcessSample& last, unsigned long& nTicks)
{
    const double msStart = NowMs();
    first = program.Sampler().Sample();
    PrintSample(0, 0, first);
    last = first;
    nTicks = 0;
    double msNextSample = kSampleEveryMs;
    for (;;)
    {
        const double msElapsed = NowMs() - msStart;
        const bool bDone = limit.bByTicks ? nTicks >= limit.nValue
                                          : msElapsed >= limit.nValue * 60000.0;
        if (bDone || msElapsed >= msNextSample)
        {
            last = program.Sampler().Sample();
            PrintSample(msElapsed, nTicks, last);
            msNextSample += kSampleEveryMs;
        }
        if (bDone)
            return true;
        if (!program.Tick())
            return Failed(program);
        ++nTicks;
    }
}

// The counts end exactly where they started; memory may grow by the slack.
bool Grew(const ProcessSample& first, const ProcessSample& last)
{
    bool bGrew = false;
    auto compare = [&](const char* pszWhat, unsigned nFirst, unsigned nLast, bool bChanged)
    {
        if (bChanged)
        {
            std::printf("soak: %s went from %u to %u\n", pszWhat, nFirst, nLast);
            bGrew = true;
        }
    };
    compare("handles", first.nHandles, last.nHandles, last.nHandles != first.nHandles);
    compare("GDI objects", first.nGdiObjects, last.nGdiObjects,
            last.nGdiObjects != first.nGdiObjects);
    compare("windows", first.nWindows, last.nWindows, last.nWindows != first.nWindows);
    compare("private KB", first.nPrivateKB, last.nPrivateKB,
            last.nPrivateKB > first.nPrivateKB + kPrivateSlackKB);
    return bGrew;
}
}  // namespace

int main(int argc, char** argv)
{
    Limit limit = {};
    if (!ParseArguments(argc, argv, limit))
    {
        Usage();
        return 2;
    }
    if (!RegisterSimulator(argv[2]))
    {
        std::fprintf(stderr, "soak: cannot register the simulator %s\n", argv[2]);
        return 1;
    }

    DialogDriver program;
    if (!StartPolling(program, argv[1]))
        return 1;
    std::printf("soak: %s, %s %lu, ticks sent as fast as taken besides its 500 ms timer\n", argv[1],
                limit.bByTicks ? "ticks" : "minutes", limit.nValue);
    std::printf("%8s %9s %8s %5s %8s %11s %12s\n", "time s", "ticks", "handles", "gdi", "windows",
                "private KB", "peak RSS KB");
    ProcessSample first, last;
    unsigned long nTicks = 0;
    double ms = 0;
    if (!TickAndSample(program, limit, first, last, nTicks))
        return 1;
    if (!program.Close(ms))
    {
        Failed(program);
        return 1;
    }
    if (Grew(first, last))
        return 1;
    std::printf("soak: no growth over %lu ticks (private memory within %u KB)\n", nTicks,
                kPrivateSlackKB);
    return 0;
}
