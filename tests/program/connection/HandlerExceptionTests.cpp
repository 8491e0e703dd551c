// A C++ exception thrown inside a click handler ends that handler only: the
// window procedure's barrier keeps it from unwinding through the system's
// code, the holders give back what the handler had, and the dialog works on.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"

TEST_F(DialogTest, AnExceptionInConnectEndsOnlyConnectAndTheDialogWorksOn)
{
    fake.script.throws = {"GetName"};
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    std::string status;
    bool bHeld = false;
    int nLiveObjects = -1;
    UiScript script;
    WaitUntilShown(script, dlg).Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
    WaitForLogEntry(script, "Device1.Released")
        .Do("read the dialog and click Disconnect",
            [&]
            {
                status = ItemText(dlg.m_hWnd, IDC_STATUS);
                bHeld = dlg.m_pModule.Get() != nullptr;
                nLiveObjects = fake.LiveObjects();
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("released", [] { return LogCount("Module1.Released") == 1; })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // The identity reference goes as the exception leaves Connect; the
    // module object stays held, as after any failed set-up, until Disconnect.
    std::vector<std::string> expectedCalls = expected::Joined(
        {expected::ConnectCalls(1), {"Device1.Released"}});
    expected::Append(expectedCalls, expected::DisconnectHeld(1));
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    EXPECT_EQ(status, "Disconnected");
    EXPECT_TRUE(bHeld);
    EXPECT_EQ(nLiveObjects, 1) << "only the module object is left after the exception";
}
