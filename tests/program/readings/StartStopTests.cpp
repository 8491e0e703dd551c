// The Start/Stop button: its three message boxes, the timer it starts and
// kills, and what it looks at in each state.
#include "ReadingsTest.h"

#include "ExpectedCalls.h"

#include <algorithm>

namespace
{
// The boxes in the first test are logged with their buttons, because they are dismissed with
// BoxButtons::Listed; that adds " [OK]" to the text.
const std::string kNotConnectedBox = expected::kNoConnectionBox + " [OK]";
const std::string kNoDataBox = expected::kNoDataBox + " [OK]";
const std::string kNoTimerBox = expected::kNoTimerBox + " [OK]";

// Puts the timer the dialog holds next to the button text, so one string shows whether the two
// agree, as in timer 0 with "&Start".
std::string State(const ExampleDlgUnderTest& dlg)
{
    return Printf("timer %u, button \"%s\"", dlg.m_nTimer, ItemText(dlg.m_hWnd, IDC_START).c_str());
}
}  // namespace

// Not connected; connected but the scan fails; limits read but no timer to
// be had. Each shows its own box and leaves the dialog idle.
TEST_F(ReadingsTest, EachFailedStartShowsItsBoxAndStaysIdle)
{
    // Gets two entries per box, one with the box open and one after it, so six in all.
    std::vector<std::string> states;
    std::vector<std::string> afterTimerFailure;
    size_t nMark = 0;
    UiScript script;
    // Only queues its steps, so each call has to stand right after the click that brings the box
    // up. pszWhat goes into the step's name and is not needed once the script runs.
    auto boxAndState = [&](const char* pszWhat)
    {
        script.Wait(std::string("box: ") + pszWhat, [] { return !ThreadMessageBoxes().empty(); })
            .Do("dismiss",
                [&]
                {
                    states.push_back(State(dlg) + " while the box is open");
                    LogAndDismissMessageBox(dlg.m_hWnd, BoxButtons::Listed);
                })
            .Wait("box gone", [] { return ThreadMessageBoxes().empty(); })
            .Do("state", [&] { states.push_back(State(dlg)); });
    };
    script
        .Wait("dialog shown",
              [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("click Start unconnected", [&] { ClickButton(dlg.m_hWnd, IDC_START); });
    boxAndState("not connected");
    script.Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("connected",
              [&] { return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor"; })
        .Do("click Start with a failing scan",
            [&]
            {
                // Set after Connect, so the log compared below begins with the failing scan.
                nMark = Mark();
                // The failure is good for one Scan; the next click scans without it though the
                // script is not reset, so that start gets as far as the timer.
                fake.script.Fail("Scan");
                ClickButton(dlg.m_hWnd, IDC_START);
            });
    boxAndState("no data");
    script.Do("click Start without a timer",
              [&]
              {
                  // Limits unlike the defaults, so the labels can show whether this start reached
                  // them before the timer failed.
                  SetLimits(-7.0f, 70.0f, -3.0f, 30.0f);
                  recorder.timerResult = 0;
                  ClickButton(dlg.m_hWnd, IDC_START);
              });
    boxAndState("no timer");
    script.Do("limits shown",
              [&]
              {
                  // The limits go on the dialog before the timer is asked for, and its failure
                  // does not take them back.
                  afterTimerFailure = {
                      "Tobj1 " + LimitsShown(IDC_TOBJ1_MIN, IDC_TOBJ1_MAX, IDC_TOBJ1_BAR),
                      "Tamb " + LimitsShown(IDC_TAMB_MIN, IDC_TAMB_MAX, IDC_TAMB_BAR)};
              });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // Nothing reaches the component before Connect.
    const std::vector<std::string> beforeConnect = {kNotConnectedBox, expected::kModuleCreated};
    // Taken from the very start of the log, as the unconnected click came before the mark. Its box
    // must be followed directly by the creation of the module.
    const auto& entries = CallLog::Get().Entries();
    EXPECT_SEQUENCE(beforeConnect, std::vector<std::string>(entries.begin(), entries.begin() + 2));
    // Two starts in a row: the first stops at Scan, hence one entry of StartScan, and the second
    // runs through scan, limits and SetTimer. The SetTimer call is logged even though it gives 0,
    // and no change of the button text follows.
    const std::vector<std::string> expected = expected::Joined(
        {expected::FirstOf(expected::StartScan(1), 1),
         {kNoDataBox},
         expected::StartScan(1),
         expected::LimitsRead(1, {"-7", "71", "-3", "31", -7, 70, -3, 30}),
         {expected::kPollingTimer, kNoTimerBox}});
    EXPECT_SEQUENCE(expected, LogSince(nMark));
    const std::string idle = "timer 0, button \"&Start\"";
    const std::vector<std::string> expectedStates = {
        idle + " while the box is open", idle, idle + " while the box is open", idle,
        idle + " while the box is open", idle,
    };
    EXPECT_SEQUENCE(expectedStates, states);
    const std::vector<std::string> expectedLimits = {"Tobj1 labels \"-7\" \"71\", bar -7..70",
                                                     "Tamb labels \"-3\" \"31\", bar -3..30"};
    EXPECT_SEQUENCE(expectedLimits, afterTimerFailure);
}

// Start keeps what SetTimer gave back and Stop kills exactly that timer.
// Stopping clears nothing on screen, and the next Start reads the limits
// anew.
TEST_F(ReadingsTest, StopKillsTheTimerStartGaveAndClearsNothing)
{
    // SetTimer is asked for identifier 1, so a returned 7 tells the two apart: only KillTimer(7)
    // proves that the returned value was kept.
    recorder.timerResult = 7;
    std::vector<std::string> states;
    std::string shownPolling, shownStopped;
    size_t nMark = 0;
    // Takes in values, bar positions, labels and ranges, so clearing any of them on Stop would
    // change the string.
    auto shown = [&]
    {
        return "Tobj1 " + Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR) + " " +
               LimitsShown(IDC_TOBJ1_MIN, IDC_TOBJ1_MAX, IDC_TOBJ1_BAR) + "; Tamb " +
               Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR) + " " +
               LimitsShown(IDC_TAMB_MIN, IDC_TAMB_MAX, IDC_TAMB_BAR);
    };
    UiScript script;
    Connect(script).Do("mark", [&] { nMark = Mark(); });
    Start(script)
        .Do("tick, then stop",
            [&]
            {
                states.push_back(State(dlg));
                // SendMessage returns only after the dialog has handled the tick, so the readings
                // can be taken on the next line.
                Tick();
                shownPolling = shown();
                ClickButton(dlg.m_hWnd, IDC_START);
            })
        .Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
        .Do("new limits",
            [&]
            {
                states.push_back(State(dlg));
                shownStopped = shown();
                SetLimits(-1.0f, 10.0f, -2.0f, 20.0f);
            });
    Start(script).Do("state", [&] { states.push_back(State(dlg)); });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // The bar takes the whole part of the reading without rounding up: 26.8 stands at 26, as 26.3
    // does. The maximum labels are one above their limits, 101 for 100 and 51 for 50.
    EXPECT_EQ(
        shownPolling,
        "Tobj1 \"26.8\" at 26 labels \"0\" \"101\", bar 0..100; Tamb \"26.3\" at 26 labels \"0\" \"51\", bar 0..50");
    EXPECT_EQ(shownStopped, shownPolling);
    const std::vector<std::string> expectedStates = {
        "timer 7, button \"&Stop\"", "timer 0, button \"&Start\"", "timer 7, button \"&Stop\""};
    EXPECT_SEQUENCE(expectedStates, states);
    // The log runs to the end of the dialog. It is closed while polling, and that adds no entry
    // after the second start.
    const std::vector<std::string> expected = expected::Joined({
        expected::SuccessfulStart(1),
        expected::SteadyTick(),
        // Stop: the timer only, the component is not called.
        {"KillTimer(7)", expected::kStartText},
        // Start again: the limits anew.
        expected::SuccessfulStart(1, {"-1", "11", "-2", "21", -1, 10, -2, 20}),
    });
    EXPECT_SEQUENCE(expected, LogSince(nMark));
}

// The system's timer: identifier 1 on the dialog, and its ticks arrive and
// read both channels.
TEST_F(ReadingsTest, StartRunsTheSystemTimerWhoseTicksReadBothChannels)
{
    recorder.realTimer = true;
    size_t nMark = 0;
    // Counts equal entries since the mark. The script waits until each channel has been read
    // twice, because a single read would not show that the timer repeats.
    auto reads = [&](const char* pszEntry)
    {
        const auto entries = LogSince(nMark);
        return std::count(entries.begin(), entries.end(), pszEntry);
    };
    std::vector<std::string> timerCalls;
    UiScript script;
    Connect(script).Do("mark", [&] { nMark = Mark(); });
    Start(script)
        .Do("identifier", [&] { EXPECT_EQ(dlg.m_nTimer, 1u); })
        .Wait("two ticks",
              [&] { return reads("Module1.ReadRaw(7)") >= 2 && reads("Module1.ReadRaw(6)") >= 2; })
        .Do("stop", [&] { ClickButton(dlg.m_hWnd, IDC_START); })
        .Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
        .Do("timer calls",
            [&]
            {
                // How many ticks arrive depends on timing, so the readings are left out and only
                // SetTimer and KillTimer entries, which both contain "Timer(", are compared.
                for (const std::string& entry : LogSince(nMark))
                {
                    if (entry.find("Timer(") != std::string::npos)
                        timerCalls.push_back(entry);
                }
            });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    const std::vector<std::string> expected = {"SetTimer(1, 500)", "KillTimer(1)"};
    EXPECT_SEQUENCE(expected, timerCalls);
}

// Stop does not look at the module reference: with the reference gone it
// still kills the timer and shows no box, and a tick then does nothing.
TEST_F(ReadingsTest, StopWorksWithTheModuleReferenceGone)
{
    std::vector<std::string> calls;
    std::string state;
    size_t nMark = 0;
    UiScript script;
    Connect(script);
    Start(script)
        .Do("drop the module, click Stop",
            [&]
            {
                // Set before Clear, because the release of the module is the first entry expected.
                nMark = Mark();
                dlg.m_pModule.Clear();
                ClickButton(dlg.m_hWnd, IDC_START);
            })
        .Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
        .Do("tick",
            [&]
            {
                EXPECT_TRUE(ThreadMessageBoxes().empty());
                state = State(dlg);
                // Sent by hand, as the timer is gone. A reading or text change from it would show
                // as an extra entry after StopPolling.
                Tick();
            });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    const std::vector<std::string> expected = expected::Joined(
        {{expected::ModuleReleased(1)}, expected::StopPolling()});
    EXPECT_SEQUENCE(expected, LogSince(nMark));
    EXPECT_EQ(state, "timer 0, button \"&Start\"");
}

// After a Connect that failed once the module object existed, the object is
// still held, and Start reads the limits from it and polls it.
TEST_F(ReadingsTest, StartAfterAFailedConnectUsesTheHeldModule)
{
    const struct
    {
        const char* pszCase;
        const char* pszFailing;
        // The log name of the object the failed Connect leaves held. Numbers go on within the
        // test, and each Connect here creates a new object, so the second case has Module2.
        const char* pszModule;
    } cases[] = {{"Open failed", "Open", "Module1"}, {"GetDevice failed", "GetDevice", "Module2"}};
    std::vector<std::string> expected, actual;
    size_t nMark = 0;
    UiScript script;
    script.Wait("dialog shown",
                [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); });
    for (const auto& heldCase : cases)
    {
        script
            .Do(std::string("click Connect, ") + heldCase.pszCase,
                [&]
                {
                    fake.script.Fail(heldCase.pszFailing);
                    ClickButton(dlg.m_hWnd, IDC_CONNECT);
                })
            .Wait("box", [] { return !ThreadMessageBoxes().empty(); })
            .Do("dismiss", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
            .Wait("box gone", [] { return ThreadMessageBoxes().empty(); })
            .Do("click Start",
                [&]
                {
                    nMark = Mark();
                    ClickButton(dlg.m_hWnd, IDC_START);
                })
            .Wait("polling", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Stop"; })
            .Do("tick, then Disconnect",
                [&]
                {
                    Tick();
                    const std::string module = heldCase.pszModule;
                    expected.push_back(std::string(heldCase.pszCase) + ":");
                    // The first seven calls come from Start and the two ReadRaw calls from the one
                    // tick.
                    for (const char* pszCall :
                         {".Scan(2)", ".SelectTarget(0x07)", ".Activate()", ".GetConfigValue(2)",
                          ".GetConfigValue(1)", ".GetConfigValue(20)", ".GetConfigValue(21)",
                          ".ReadRaw(7)", ".ReadRaw(6)"})
                        expected.push_back("  " + module + pszCall);
                    // The failed Connect leaves the status at "Disconnected" although readings
                    // appear.
                    expected.push_back("  status \"Disconnected\", Tobj1 \"26.8\", Tamb \"26.3\"");
                    actual.push_back(std::string(heldCase.pszCase) + ":");
                    for (const std::string& entry : LogSince(nMark))
                    {
                        // True only for entries that begin with "Module"; timer, text and box
                        // entries drop out.
                        if (entry.rfind("Module", 0) == 0)
                            actual.push_back("  " + entry);
                    }
                    actual.push_back(Printf("  status \"%s\", Tobj1 \"%s\", Tamb \"%s\"",
                                            ItemText(dlg.m_hWnd, IDC_STATUS).c_str(),
                                            ItemText(dlg.m_hWnd, IDC_TOBJ1_VALUE).c_str(),
                                            ItemText(dlg.m_hWnd, IDC_TAMB_VALUE).c_str()));
                    // Ends the polling and gives up the held module, so the next case starts idle
                    // and without one.
                    ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
                })
            .Wait("idle", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; });
    }
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}
