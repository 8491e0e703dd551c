// A C++ exception thrown inside a click handler ends that handler only: the
// window procedure's barrier keeps it from unwinding through the system's
// code and reports it on the debugger's output, the holders give back what
// the handler had, and the dialog works on.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "ImportPatch.h"

#include "resource.h"

namespace
{
std::vector<std::string> debugLines;
ImportPatch* debugPatch = nullptr;

void WINAPI OutputDebugStringSpy(LPCSTR pszText)
{
    debugLines.emplace_back(pszText != nullptr ? pszText : "");
    reinterpret_cast<void(WINAPI*)(LPCSTR)>(debugPatch->Original())(pszText);
}
}  // namespace

TEST_F(DialogTest, AnExceptionInConnectEndsOnlyConnectAndTheDialogWorksOn)
{
    fake.script.throws = {"GetName"};
    debugLines.clear();
    ImportPatch debugOutput("kernel32.dll", "OutputDebugStringA",
                            reinterpret_cast<void*>(&OutputDebugStringSpy));
    debugPatch = &debugOutput;
    ASSERT_TRUE(debugOutput.Installed());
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
    // Reported once, with what it was and where it stopped.
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0],
              "DuvantelExample: an exception (scripted exception in GetName) left a window's "
              "handler for message 0x0111; the handler did not finish\n");
    debugPatch = nullptr;
}
