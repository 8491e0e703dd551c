// Seeded random runs of the whole program against the scripted fake (see
// RandomRun.h for what each run checks). In the test suite a fixed set of
// seeds runs; tools/stress runs consecutive seeds for as long as it is asked,
// through the variables DUVANTEL_STRESS_SEED (the first seed),
// DUVANTEL_STRESS_SECONDS and DUVANTEL_STRESS_RUNS (0: no limit); it ends at
// the first limit reached.
#include "RandomRun.h"
#include "RunGuard.h"

#include <AppRunFixture.h>
#include <driver/TimeFactor.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Chosen so that the set runs in about a minute: 30 runs took 50 s here.
constexpr uint64_t kFixedSeeds = 30;

// A run that stops making progress for this long (scaled by the time
// factor) is reported as hung.
const unsigned kHangSeconds = Scaled(60);

bool ReadNumber(const char* pszName, uint64_t* pnValue)
{
    const char* pszValue = std::getenv(pszName);
    if (pszValue == nullptr || *pszValue == '\0')
        return false;
    char* pszEnd = nullptr;
    *pnValue = std::strtoull(pszValue, &pszEnd, 10);
    return *pszEnd == '\0';
}
}  // namespace

class RandomRunTest : public AppRunTest
{
protected:
    // One run from a fresh start of the program; a run that broke an
    // invariant prints its report and fails the test.
    void RunSeed(uint64_t nSeed, RunGuard& guard, bool bPrintEvents)
    {
        // As the fixture does between tests: the last run's main window
        // posted a WM_QUIT that would end the next modal loop at once.
        DrainQuitMessage();
        SetModifiers(false, false, false);
        fake.Reset();
        const int nLiveObjectsBefore = fake.LiveObjects();
        RandomRun run(nSeed, &m_hMain, m_recorder);
        fake.script = run.Plan().script;
        UiScript script;
        run.AddSteps(script);
        guard.Begin(
            nSeed, [&run] { return run.Report(); },
            [&run] { return static_cast<long long>(run.Events().size()); });
        RunInitInstance(script);
        fake.Revoke();
        run.CheckEnd(script, m_log, nLiveObjectsBefore);
        guard.End();

        ++m_totals.nRuns;
        m_totals.nEvents += static_cast<long long>(run.Events().size());
        m_totals.nFaults += run.Faults();
        if (!run.Breaks().empty())
        {
            ++m_totals.nBreaks;
            ADD_FAILURE() << run.Report();
        }
        else if (bPrintEvents)
        {
            std::printf("%s", run.Report().c_str());
        }
        m_hMain = nullptr;
    }

    void SetUp() override
    {
        AppRunTest::SetUp();
        // Readings are logged, to be checked against polling.
        m_recorder.recordDisplay = true;
        m_bProgramMayEndFirst = true;
    }

    HWND m_hMain = nullptr;
    DisplayRecorder m_recorder;
    RunTotals m_totals;
};

TEST_F(RandomRunTest, FixedSeedsKeepEveryInvariant)
{
    ASSERT_TRUE(m_recorder.Installed());
    RunGuard guard(m_totals, kHangSeconds);
    for (uint64_t nSeed = 1; nSeed <= kFixedSeeds; ++nSeed)
        RunSeed(nSeed, guard, false);
    std::printf("%s\n", TotalsLine(m_totals, kFixedSeeds + 1).c_str());
    EXPECT_EQ(m_totals.nBreaks, 0);
}

TEST_F(RandomRunTest, Stress)
{
    uint64_t nFirstSeed = 0;
    uint64_t nSeconds = 0;
    uint64_t nRuns = 0;
    if (!ReadNumber("DUVANTEL_STRESS_SEED", &nFirstSeed))
        GTEST_SKIP() << "run by tools/stress";
    ReadNumber("DUVANTEL_STRESS_SECONDS", &nSeconds);
    ReadNumber("DUVANTEL_STRESS_RUNS", &nRuns);
    ASSERT_TRUE(m_recorder.Installed());

    RunGuard guard(m_totals, kHangSeconds);
    const DWORD nStarted = ::GetTickCount();
    DWORD nLastProgress = nStarted;
    uint64_t nSeed = nFirstSeed;
    for (;; ++nSeed)
    {
        const DWORD nElapsed = ::GetTickCount() - nStarted;
        if (nRuns != 0 && static_cast<uint64_t>(m_totals.nRuns) >= nRuns)
            break;
        if (nSeconds != 0 && nElapsed >= nSeconds * 1000)
            break;
        RunSeed(nSeed, guard, nRuns == 1);
        if (::GetTickCount() - nLastProgress >= 60000)
        {
            nLastProgress = ::GetTickCount();
            std::printf("after %lu s: %s\n",
                        static_cast<unsigned long>((nLastProgress - nStarted) / 1000),
                        TotalsLine(m_totals, nSeed + 1).c_str());
            std::fflush(stdout);
        }
    }
    std::printf("%s\n", TotalsLine(m_totals, nSeed).c_str());
    std::fflush(stdout);
    EXPECT_EQ(m_totals.nBreaks, 0);
}
