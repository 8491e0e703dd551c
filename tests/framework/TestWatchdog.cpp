/*
 * Counts test starts in a listener and lets a detached thread wait on an event that each start
 * sets; a wait that times out with the count unchanged ends the process with status 3.
 */
#include "TestWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
std::atomic<unsigned> testsStarted{0};
char runningTest[512] = {};
HANDLE testStarted = nullptr;

class WatchdogListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::snprintf(runningTest, sizeof(runningTest), "%s.%s", info.test_suite_name(),
                      info.name());
        // Raised before the event is set, so that a wait timing out just then still sees a new
        // count.
        ++testsStarted;
        ::SetEvent(testStarted);
    }
};
}  // namespace

void InstallTestWatchdog(DWORD nLimitMs)
{
    testStarted = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
    std::thread(
        [nLimitMs]
        {
            for (;;)
            {
                // Read before the wait for the comparison after it; zero means that no test has
                // started, and then a time-out is ignored.
                const unsigned nBefore = testsStarted;
                if (::WaitForSingleObject(testStarted, nLimitMs) == WAIT_TIMEOUT && nBefore != 0 &&
                    nBefore == testsStarted)
                {
                    std::fprintf(stderr,
                                 "\n%s has run for more than %lu s; ending the test program\n",
                                 runningTest, nLimitMs / 1000);
                    // ExitProcess does not flush the C runtime's buffers.
                    std::fflush(stderr);
                    std::fflush(stdout);
                    ::ExitProcess(3);
                }
            }
        })
        .detach();
}
