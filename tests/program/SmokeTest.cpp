// A first end-to-end pass over the harness: connect, read, close.
#include "CallLog.h"
#include "DialogHarness.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"

#include "resource.h"

// Drives the main dialog from a script while RunDialog runs it: Connect, Start with the fake told
// to fail its Scan, the message box that follows dismissed, then Close. The call log is compared
// twice, whole after the dialog has ended and by its last entries after Disconnect.
TEST_F(DialogTest, ConnectShowsTheDeviceNameAndCloseEndsWithIdok)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    script.Wait("dialog", [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("status", [&] { return ItemText(dlg.m_hWnd, IDC_STATUS) != "Disconnected"; })
        .Do("click Start with a failing Scan",
            [&]
            {
                // Set only now, so that Connect has already run without the failure.
                fake.script.Fail("Scan");
                ClickButton(dlg.m_hWnd, IDC_START);
            })
        .Wait("message box", [] { return !ThreadMessageBoxes().empty(); })
        .Do("dismiss", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("box gone", [] { return ThreadMessageBoxes().empty(); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    const std::vector<std::string> expected = expected::Joined(
        {expected::ConnectCalls(1),
         {expected::DeviceReleased(1)},
         expected::FirstOf(expected::StartScan(1), 1),
         {expected::kNoDataBox}});
    EXPECT_SEQUENCE(expected, CallLog::Get().Entries());
    dlg.Disconnect();
    const std::vector<std::string> afterDisconnect = expected::ReleaseModule(1);
    // Only the last three entries are compared, so ReleaseModule(1) has to list exactly three for
    // the sequences to match.
    std::vector<std::string> tail(CallLog::Get().Entries().end() - 3,
                                  CallLog::Get().Entries().end());
    EXPECT_SEQUENCE(afterDisconnect, tail);
}
