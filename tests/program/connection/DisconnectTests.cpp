// Disconnect in every state: nothing held, held, polling, after the window
// has gone, and the dialog object's destruction.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"
#include "ui/MessageTexts.h"

#include <ostream>

namespace
{
// Adds steps that run later, inside RunDialog, so dlg is captured by reference and must outlive
// the script. The wait also ends when a message box appears: a connection that fails then does not
// hold the script at this step, and the test's own checks show what went wrong.
UiScript& ConnectByClick(UiScript& script, ExampleDlgUnderTest& dlg)
{
    return script.Do("click Connect", [&dlg] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("connected",
              [&dlg]
              {
                  return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor" ||
                         !ThreadMessageBoxes().empty();
              });
}

// Needs a connection made by earlier steps. Waiting for a logged ReadRaw, rather than for the
// click alone, ensures that polling has really reached the module before the next step. The entry
// names Module1, so this suits a test's first connection.
UiScript& StartPolling(UiScript& script, ExampleDlgUnderTest& dlg)
{
    script.Do("click Start", [&dlg] { ClickButton(dlg.m_hWnd, IDC_START); });
    return WaitForLogEntry(script, "Module1.ReadRaw(7)");
}

// Steps: Disconnect is clicked, with nMark set to the log's length just
// before, and the first module has been released.
UiScript& DisconnectByClick(UiScript& script, ExampleDlgUnderTest& dlg, size_t& nMark)
{
    return script
        .Do("click Disconnect",
            [&dlg, &nMark]
            {
                // Taken in the same step as the click, so that the connection's calls and the
                // polling reads logged until then stay out of LogFrom(nMark).
                nMark = CallLog::Get().Entries().size();
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("released", [] { return LogCount(expected::ModuleReleased(1)) == 1; });
}

// Steps: a connection by a click, polling too when asked, then Close.
UiScript& ConnectAndClose(UiScript& script, ExampleDlgUnderTest& dlg, bool bPolling)
{
    // Nothing here disconnects, so the module is still held when the window closes. The callers
    // depend on that.
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg);
    if (bPolling)
        StartPolling(script, dlg);
    return script.Do("click Close", [&dlg] { ClickButton(dlg.m_hWnd, IDOK); });
}
}  // namespace

TEST_F(DialogTest, DisconnectWithNothingHeldOnlySetsTheTextsEachTime)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    // Starts as true, the value the test rejects, so that a step that never ran cannot pass for a
    // released module.
    bool bHeld = true;
    UiScript script;
    // The Start text is the second of the two texts Disconnect sets, so a count of 1, then 2,
    // means that the first, then the second click has set both.
    WaitUntilShown(script, dlg)
        .Do("click Disconnect", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("texts set", [] { return LogCount(expected::kStartText) == 1; })
        .Do("click Disconnect again", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("texts set again", [] { return LogCount(expected::kStartText) == 2; })
        .Do("call Disconnect",
            [&]
            {
                // A direct call has finished when it returns, so the member can be read at once,
                // without a wait.
                dlg.Disconnect();
                bHeld = dlg.m_pModule.Get() != nullptr;
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // Three Disconnects with two texts each give six entries. The whole log is compared, without a
    // mark, so opening and closing the dialog must add nothing either.
    const std::vector<std::string> expectedCalls = {
        expected::kStatusDisconnected, expected::kStartText,          expected::kStatusDisconnected,
        expected::kStartText,          expected::kStatusDisconnected, expected::kStartText,
    };
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    EXPECT_FALSE(bHeld);
}

TEST_F(DialogTest, DisconnectEndsAConnectionAndASecondOneOnlySetsTheTexts)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    size_t nMark = 0;
    std::string status;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg);
    DisconnectByClick(script, dlg, nMark)
        .Do("click Disconnect again",
            [&]
            {
                // Read before the second click, which sets the same text again and would hide a
                // first Disconnect that had left it unset.
                status = ItemText(dlg.m_hWnd, IDC_STATUS);
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("texts set again", [] { return LogCount(expected::kStartText) == 2; })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // Seven entries: two texts, Halt, Close and the release from the first click, then just the
    // two texts from the second, as no module is held any more.
    std::vector<std::string> expectedCalls = expected::DisconnectHeld(1);
    expected::Append(expectedCalls, {expected::kStatusDisconnected, expected::kStartText});
    EXPECT_SEQUENCE(expectedCalls, LogFrom(nMark));
    EXPECT_EQ(status, "Disconnected");
    EXPECT_EQ(dlg.m_pModule.Get(), nullptr);
}

TEST_F(DialogTest, DisconnectReleasesTheModuleWhenHaltAndCloseFail)
{
    // Scripted before the dialog runs. The expected list is the one for a Disconnect that
    // succeeds: a failing Halt must not skip Close, and a failing Close must not skip the release.
    fake.script.Fail("Halt");
    fake.script.Fail("Close");
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    size_t nMark = 0;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg);
    DisconnectByClick(script, dlg, nMark).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_SEQUENCE(expected::DisconnectHeld(1), LogFrom(nMark));
}

TEST_F(DialogTest, DisconnectWhilePollingKillsTheTimer)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    size_t nMark = 0;
    // Splits the log in two: entries from nMark up to nAfter belong to Disconnect, and those from
    // nAfter on show whether polling continued.
    size_t nAfter = 0;
    DWORD nDisconnectedAt = 0;
    // This and bTimerLeft start at the values the checks reject, so a skipped step fails the test.
    UINT nTimer = 1;
    BOOL bTimerLeft = TRUE;
    std::string start;
    std::string status;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg);
    StartPolling(script, dlg);
    DisconnectByClick(script, dlg, nMark)
        .Do("read the dialog",
            [&]
            {
                nAfter = CallLog::Get().Entries().size();
                nTimer = dlg.m_nTimer;
                start = ItemText(dlg.m_hWnd, IDC_START);
                status = ItemText(dlg.m_hWnd, IDC_STATUS);
                // The elapsed time is an unsigned 32-bit difference, so it stays right when the
                // tick count wraps: from 0xFFFFFF00 to 0x00000400 gives 0x500, or 1280 ms, which
                // is past the 1100 ms limit.
                nDisconnectedAt = ::GetTickCount();
            })
        // Two polling periods: a timer left running would have ticked.
        .Wait("two polling periods", [&] { return ::GetTickCount() - nDisconnectedAt > 1100; })
        .Do("look for the timer", [&] { bTimerLeft = ::KillTimer(dlg.m_hWnd, 1); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    const std::vector<std::string> expectedCalls = expected::DisconnectPolling(1);
    std::vector<std::string> disconnectCalls = LogFrom(nMark);
    // Drops what was logged after Disconnect. With nMark 20 and nAfter 26, for example, the first
    // six entries remain.
    disconnectCalls.resize(nAfter - nMark);
    EXPECT_SEQUENCE(expectedCalls, disconnectCalls);
    EXPECT_EQ(nTimer, 0u);
    EXPECT_EQ(start, "&Start");
    EXPECT_EQ(status, "Disconnected");
    // The names stop before the register or the text, so a read of any register or any new value
    // in either box counts as polling.
    EXPECT_TRUE(LogFiltered({"Module1.ReadRaw", "SetDlgItemText(IDC_TOBJ1_VALUE",
                             "SetDlgItemText(IDC_TAMB_VALUE"},
                            nAfter)
                    .empty())
        << "polling went on";
    // KillTimer returns zero when the window has no timer with that ID. The step asks before
    // Close, while the window still exists.
    EXPECT_FALSE(bTimerLeft) << "the polling timer still existed";
}

namespace
{
// Whether the dialog was polling when its window went.
struct WindowGoneCase
{
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    bool bPolling;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. It makes a failure show the row's name instead of its raw bytes.
void PrintTo(const WindowGoneCase& row, std::ostream* os)
{
    *os << row.name;
}

class DisconnectAfterTheWindowIsGone : public DialogTest,
                                       public ::testing::WithParamInterface<WindowGoneCase>
{
};
}  // namespace

// The module is released and the timer cleared, without a call on a
// control or the timer; a second Disconnect calls nothing.
TEST_P(DisconnectAfterTheWindowIsGone, ReleasesTheModuleAndTouchesNoControl)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    UiScript script;
    ConnectAndClose(script, dlg, GetParam().bPolling);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    // These three are preconditions, hence ASSERT: without a closed window, a held module and the
    // expected timer state, the Disconnect below would prove nothing.
    ASSERT_EQ(dlg.m_hWnd, nullptr);
    ASSERT_NE(dlg.m_pModule.Get(), nullptr) << "the connection should outlive the window";
    ASSERT_EQ(dlg.m_nTimer != 0, GetParam().bPolling) << "Close does not end polling by itself";

    const size_t nMark = CallLog::Get().Entries().size();
    dlg.Disconnect();
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
    // In the polling case the member held a nonzero ID until this call, and the log above shows it
    // was cleared without a KillTimer.
    EXPECT_EQ(dlg.m_nTimer, 0u);
    EXPECT_EQ(dlg.m_pModule.Get(), nullptr);

    const size_t nSecond = CallLog::Get().Entries().size();
    dlg.Disconnect();
    EXPECT_SEQUENCE(std::vector<std::string>{}, LogFrom(nSecond));
}

INSTANTIATE_TEST_SUITE_P(HeldOrPolling, DisconnectAfterTheWindowIsGone,
                         ::testing::Values(WindowGoneCase{"WithAModuleHeld", false},
                                           WindowGoneCase{
                                               "WhilePollingClearsTheTimerWithoutKillingIt", true}),
                         [](const ::testing::TestParamInfo<WindowGoneCase>& test)
                         { return std::string(test.param.name); });

namespace
{
// Whether Disconnect ran before the dialog object went, and what its
// destruction then does.
struct DestructionCase
{
    const char* name;
    bool bDisconnectedFirst;
    // Entries logged from the end of the dialog's run, and after any Disconnect, until the object
    // is gone. Empty means that the destructor must call nothing.
    std::vector<std::string> destruction;
};

void PrintTo(const DestructionCase& row, std::ostream* os)
{
    *os << row.name;
}

class DestroyingTheDialog : public DialogTest, public ::testing::WithParamInterface<DestructionCase>
{
};
}  // namespace

// The module is ended once, by whichever comes first.
TEST_P(DestroyingTheDialog, EndsTheHeldModuleOnce)
{
    size_t nMark = 0;
    {
        // Locals are destroyed in reverse order, so the spies declared before dlg are still in
        // place while its destructor runs and would log a text or timer call made there.
        TextSpy texts;
        TimerSpy timers;
        ExampleDlgUnderTest dlg;
        UiScript script;
        ConnectAndClose(script, dlg, false);
        EXPECT_EQ(RunDialog(dlg, script), IDOK);
        if (GetParam().bDisconnectedFirst)
            dlg.Disconnect();
        // Must stay the last statement of the block, so that what follows the mark comes from the
        // destruction alone.
        nMark = CallLog::Get().Entries().size();
    }
    EXPECT_SEQUENCE(GetParam().destruction, LogFrom(nMark));
    // Counts over the whole log. In the row that disconnects first, the release lies before nMark,
    // where the sequence check cannot see it.
    EXPECT_EQ(LogCount(expected::ModuleReleased(1)), 1);
}

INSTANTIATE_TEST_SUITE_P(
    WithAModuleHeldOrNot, DestroyingTheDialog,
    ::testing::Values(DestructionCase{"WithAModuleHeld", false, expected::ReleaseModule(1)},
                      DestructionCase{"AfterDisconnectCallsNothing", true, {}}),
    [](const ::testing::TestParamInfo<DestructionCase>& test)
    { return std::string(test.param.name); });

TEST_F(DialogTest, DestroyingTheDialogAfterAFailedOpenEndsTheHeldModule)
{
    fake.script.Fail("Open");
    size_t nMark = 0;
    {
        TextSpy texts;
        ExampleDlgUnderTest dlg;
        UiScript script;
        WaitUntilShown(script, dlg)
            .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
        // The box has to go before Close is clicked, since Connect's handler is still waiting in
        // it.
        DismissMessageBox(script, dlg, kCannotConnectText)
            .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
        EXPECT_EQ(RunDialog(dlg, script), IDOK);
        nMark = CallLog::Get().Entries().size();
    }
    // The module object was created before Open failed and stays held, so destruction still halts,
    // closes and releases it. Had Connect released it on failure, those entries would lie before
    // the mark and this would fail.
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
}
