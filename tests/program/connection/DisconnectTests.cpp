// Disconnect in every state: nothing held, held, polling, after the window
// has gone, and the dialog object's destruction.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"

namespace
{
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

UiScript& StartPolling(UiScript& script, ExampleDlgUnderTest& dlg)
{
    script.Do("click Start", [&dlg] { ClickButton(dlg.m_hWnd, IDC_START); });
    return WaitForLogEntry(script, "Module1.ReadRaw(7)");
}
}  // namespace

TEST_F(DialogTest, DisconnectWithNothingHeldOnlySetsTheTextsEachTime)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    bool bHeld = true;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("click Disconnect", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("texts set", [] { return LogCount(expected::kStartText) == 1; })
        .Do("click Disconnect again", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("texts set again", [] { return LogCount(expected::kStartText) == 2; })
        .Do("call Disconnect",
            [&]
            {
                dlg.Disconnect();
                bHeld = dlg.m_pModule.Get() != nullptr;
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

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
    ConnectByClick(script, dlg)
        .Do("click Disconnect",
            [&]
            {
                nMark = CallLog::Get().Entries().size();
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("released", [] { return LogCount("Module1.Released") == 1; })
        .Do("click Disconnect again",
            [&]
            {
                status = ItemText(dlg.m_hWnd, IDC_STATUS);
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("texts set again", [] { return LogCount(expected::kStartText) == 2; })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    std::vector<std::string> expectedCalls = expected::DisconnectHeld(1);
    expected::Append(expectedCalls, {expected::kStatusDisconnected, expected::kStartText});
    EXPECT_SEQUENCE(expectedCalls, LogFrom(nMark));
    EXPECT_EQ(status, "Disconnected");
    EXPECT_EQ(dlg.m_pModule.Get(), nullptr);
}

TEST_F(DialogTest, DisconnectReleasesTheModuleWhenHaltAndCloseFail)
{
    fake.script.Fail("Halt");
    fake.script.Fail("Close");
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    size_t nMark = 0;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg)
        .Do("click Disconnect",
            [&]
            {
                nMark = CallLog::Get().Entries().size();
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("released", [] { return LogCount("Module1.Released") == 1; })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_SEQUENCE(expected::DisconnectHeld(1), LogFrom(nMark));
}

TEST_F(DialogTest, DisconnectWhilePollingKillsTheTimer)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    size_t nMark = 0;
    size_t nAfter = 0;
    DWORD nDisconnectedAt = 0;
    UINT nTimer = 1;
    BOOL bTimerLeft = TRUE;
    std::string start;
    std::string status;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg);
    StartPolling(script, dlg)
        .Do("click Disconnect",
            [&]
            {
                nMark = CallLog::Get().Entries().size();
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("released", [] { return LogCount("Module1.Released") == 1; })
        .Do("read the dialog",
            [&]
            {
                nAfter = CallLog::Get().Entries().size();
                nTimer = dlg.m_nTimer;
                start = ItemText(dlg.m_hWnd, IDC_START);
                status = ItemText(dlg.m_hWnd, IDC_STATUS);
                nDisconnectedAt = ::GetTickCount();
            })
        // Two polling periods: a timer left running would have ticked.
        .Wait("two polling periods", [&] { return ::GetTickCount() - nDisconnectedAt > 1100; })
        .Do("look for the timer", [&] { bTimerLeft = ::KillTimer(dlg.m_hWnd, 1); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    std::vector<std::string> expectedCalls = {"KillTimer(1)"};
    expected::Append(expectedCalls, expected::DisconnectHeld(1));
    std::vector<std::string> disconnectCalls = LogFrom(nMark);
    disconnectCalls.resize(nAfter - nMark);
    EXPECT_SEQUENCE(expectedCalls, disconnectCalls);
    EXPECT_EQ(nTimer, 0u);
    EXPECT_EQ(start, "&Start");
    EXPECT_EQ(status, "Disconnected");
    EXPECT_TRUE(LogFiltered({"Module1.ReadRaw", "SetDlgItemText(IDC_TOBJ1_VALUE",
                             "SetDlgItemText(IDC_TAMB_VALUE"},
                            nAfter)
                    .empty())
        << "polling went on";
    EXPECT_FALSE(bTimerLeft) << "the polling timer still existed";
}

TEST_F(DialogTest, DisconnectAfterTheWindowIsGoneReleasesTheModuleAndTouchesNoControl)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    ASSERT_EQ(dlg.m_hWnd, nullptr);
    ASSERT_NE(dlg.m_pModule.Get(), nullptr) << "the connection should outlive the window";

    const size_t nMark = CallLog::Get().Entries().size();
    dlg.Disconnect();
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
    EXPECT_EQ(dlg.m_pModule.Get(), nullptr);

    const size_t nSecond = CallLog::Get().Entries().size();
    dlg.Disconnect();
    EXPECT_SEQUENCE(std::vector<std::string>{}, LogFrom(nSecond));
}

TEST_F(DialogTest, DisconnectAfterTheWindowIsGoneWhilePollingClearsTheTimerWithoutKillingIt)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg);
    ConnectByClick(script, dlg);
    StartPolling(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    ASSERT_NE(dlg.m_nTimer, 0u) << "Close does not end polling by itself";

    const size_t nMark = CallLog::Get().Entries().size();
    dlg.Disconnect();
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
    EXPECT_EQ(dlg.m_nTimer, 0u);
    EXPECT_EQ(dlg.m_pModule.Get(), nullptr);
}

TEST_F(DialogTest, DestroyingTheDialogWithAModuleHeldEndsItOnce)
{
    size_t nMark = 0;
    {
        TextSpy texts;
        TimerSpy timers;
        ExampleDlgUnderTest dlg;
        UiScript script;
        WaitUntilShown(script, dlg);
        ConnectByClick(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
        EXPECT_EQ(RunDialog(dlg, script), IDOK);
        nMark = CallLog::Get().Entries().size();
    }
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
    EXPECT_EQ(LogCount("Module1.Released"), 1);
}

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
        DismissMessageBox(script, dlg, "Cannot connect to device")
            .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
        EXPECT_EQ(RunDialog(dlg, script), IDOK);
        nMark = CallLog::Get().Entries().size();
    }
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
}

TEST_F(DialogTest, DestroyingTheDialogAfterDisconnectCallsNothing)
{
    size_t nMark = 0;
    {
        TextSpy texts;
        TimerSpy timers;
        ExampleDlgUnderTest dlg;
        UiScript script;
        WaitUntilShown(script, dlg);
        ConnectByClick(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
        EXPECT_EQ(RunDialog(dlg, script), IDOK);
        dlg.Disconnect();
        nMark = CallLog::Get().Entries().size();
    }
    EXPECT_SEQUENCE(std::vector<std::string>{}, LogFrom(nMark));
    EXPECT_EQ(LogCount("Module1.Released"), 1);
}
