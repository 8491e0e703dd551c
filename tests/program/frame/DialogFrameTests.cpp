// The main dialog's frame, driven by posted input as a person's keys and
// clicks arrive: its state right after start, the Esc filter, the ways it
// ends, and the keys the dialog manager still gets.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"

#include <functional>

namespace
{
std::vector<HWND> ChildWindows(HWND hDialog)
{
    std::vector<HWND> children;
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT))
        children.push_back(hChild);
    return children;
}

// The key data of an Esc key-up as it is posted: repeat count 1, the key's
// scan code, previous state down, transition up.
LPARAM EscapeKeyUpData()
{
    return static_cast<LPARAM>(1 | (::MapVirtualKeyA(VK_ESCAPE, MAPVK_VK_TO_VSC) << 16) |
                               (1u << 30) | (1u << 31));
}

HWND Control(ExampleDlgUnderTest& dlg, int nID)
{
    return ::GetDlgItem(dlg.m_hWnd, nID);
}

// Runs the dialog as the main window until the script's steps have ended
// it: the last step holds only until the run ends, so that a script that
// does not end it times out, and closes the dialog, instead of ending it
// itself. Gives DoModal's result.
INT_PTR RunUntilTheStepsEndIt(ExampleDlgUnderTest& dlg, UiScript& script)
{
    script.Wait("the modal run ends", [] { return false; });
    AfxGetThread()->m_pMainWnd = &dlg;
    script.Start(5000);
    const INT_PTR nResult = dlg.DoModal();
    script.Stop();
    DrainQuitMessage();
    EXPECT_EQ(script.TimedOutOn(), "");
    return nResult;
}
}  // namespace

TEST_F(DialogTest, RightAfterStartNothingIsConnectedAndConnectHasTheFocus)
{
    ExampleDlgUnderTest dlg;
    struct
    {
        std::string status, tobjMin, tobjMax, tambMin, tambMax, tobjValue, tambValue;
        std::string connect, disconnect, start, close;
        bool bModuleHeld = true;
        UINT nTimer = 1;
        int nFocus = 0;
    } seen;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("read the dialog",
            [&]
            {
                const HWND h = dlg.m_hWnd;
                seen.status = ItemText(h, IDC_STATUS);
                seen.tobjMin = ItemText(h, IDC_TOBJ1_MIN);
                seen.tobjMax = ItemText(h, IDC_TOBJ1_MAX);
                seen.tambMin = ItemText(h, IDC_TAMB_MIN);
                seen.tambMax = ItemText(h, IDC_TAMB_MAX);
                seen.tobjValue = ItemText(h, IDC_TOBJ1_VALUE);
                seen.tambValue = ItemText(h, IDC_TAMB_VALUE);
                seen.connect = ItemText(h, IDC_CONNECT);
                seen.disconnect = ItemText(h, IDC_DISCONNECT);
                seen.start = ItemText(h, IDC_START);
                seen.close = ItemText(h, IDOK);
                seen.bModuleHeld = dlg.m_pModule.Get() != nullptr;
                seen.nTimer = dlg.m_nTimer;
                // As a person sees it: with the dialog in the foreground.
                seen.nFocus = FocusedControlActive(h);
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_EQ(seen.status, "Disconnected");
    EXPECT_EQ(seen.tobjMin, "0");
    EXPECT_EQ(seen.tobjMax, "50");
    EXPECT_EQ(seen.tambMin, "0");
    EXPECT_EQ(seen.tambMax, "50");
    EXPECT_EQ(seen.tobjValue, "");
    EXPECT_EQ(seen.tambValue, "");
    EXPECT_EQ(seen.connect, "&Connect");
    EXPECT_EQ(seen.disconnect, "&Disconnect");
    EXPECT_EQ(seen.start, "&Start");
    EXPECT_EQ(seen.close, "Close");
    EXPECT_FALSE(seen.bModuleHeld);
    EXPECT_EQ(seen.nTimer, 0u);
    EXPECT_EQ(seen.nFocus, IDC_CONNECT);
    // Starting and closing calls nothing of the component.
    EXPECT_SEQUENCE(std::vector<std::string>{}, CallLog::Get().Entries());
}

TEST_F(DialogTest, EscapeOnAnyControlOrHeldDownLeavesTheDialogOpen)
{
    TextSpy texts;
    DialogManagerKeys keys;
    ExampleDlgUnderTest dlg;
    std::vector<std::string> keyUps;
    int nTargets = 0;
    bool bVisibleAfterEscapes = false;
    std::string status;
    UiScript script;
    WaitUntilShown(script, dlg);
    // Sixteen controls, then the dialog itself; each with the focus on it
    // where it takes the focus.
    for (int i = 0; i <= 16; ++i)
    {
        script.Do("Esc pressed and held, target " + std::to_string(i),
                  [&, i]
                  {
                      keys.Watch(dlg.m_hWnd);
                      std::vector<HWND> targets = ChildWindows(dlg.m_hWnd);
                      targets.push_back(dlg.m_hWnd);
                      if (i >= static_cast<int>(targets.size()))
                          return;
                      HWND hTarget = targets[static_cast<size_t>(i)];
                      if (::GetWindowLongA(hTarget, GWL_STYLE) & WS_TABSTOP)
                      {
                          EnsureActive(dlg.m_hWnd);
                          ::SetFocus(hTarget);
                      }
                      PostKey(hTarget, VK_ESCAPE);
                      PostKeyDown(hTarget, VK_ESCAPE);
                      PostKeyDown(hTarget, VK_ESCAPE, true);
                      PostKeyDown(hTarget, VK_ESCAPE, true);
                      PostKey(hTarget, VK_ESCAPE);
                      ++nTargets;
                      // Of the two presses, only the key-ups go on.
                      const LPARAM lKeyUp = EscapeKeyUpData();
                      keyUps.push_back(DescribeKey(WM_KEYUP, VK_ESCAPE, lKeyUp, hTarget));
                      keyUps.push_back(DescribeKey(WM_KEYUP, VK_ESCAPE, lKeyUp, hTarget));
                  });
    }
    // Handled after every Esc above: the dialog still answers.
    script.Do("click Disconnect", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("Disconnect answered", [] { return LogCount(expected::kStartText) == 1; })
        .Do("look",
            [&]
            {
                bVisibleAfterEscapes = ::IsWindowVisible(dlg.m_hWnd) != FALSE;
                status = ItemText(dlg.m_hWnd, IDC_STATUS);
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK) << "Esc ended the dialog";

    EXPECT_EQ(nTargets, 17) << "sixteen controls and the dialog";
    EXPECT_TRUE(bVisibleAfterEscapes);
    EXPECT_EQ(status, "Disconnected");
    const std::vector<std::string> expectedCalls = {expected::kStatusDisconnected,
                                                    expected::kStartText};
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    // The dialog manager, which would turn an Esc key-down into IDCANCEL,
    // never saw one.
    EXPECT_SEQUENCE(keyUps, keys.Seen());
}

// One way of ending the dialog, and the code DoModal gives for it.
struct EndingCase
{
    const char* name;
    std::function<void(ExampleDlgUnderTest&)> act;
    INT_PTR nResult;
};

void PrintTo(const EndingCase& ending, std::ostream* os)
{
    *os << ending.name;
}

class DialogEndingTest : public DialogTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(DialogEndingTest, EndsTheModalRunWithItsCode)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg).Do(GetParam().name, [&] { GetParam().act(dlg); });
    EXPECT_EQ(RunUntilTheStepsEndIt(dlg, script), GetParam().nResult);
    EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window outlived the modal run";
    EXPECT_SEQUENCE(std::vector<std::string>{}, CallLog::Get().Entries());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogEndingTest,
    ::testing::Values(
        EndingCase{"CloseButton", [](ExampleDlgUnderTest& dlg) { ClickButton(dlg.m_hWnd, IDOK); },
                   IDOK},
        EndingCase{"CloseBox",
                   [](ExampleDlgUnderTest& dlg)
                   { ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0); },
                   IDCANCEL},
        EndingCase{"CloseMessage",
                   [](ExampleDlgUnderTest& dlg) { ::PostMessageA(dlg.m_hWnd, WM_CLOSE, 0, 0); },
                   IDCANCEL},
        EndingCase{"AltF4OnTheConnectButton",
                   [](ExampleDlgUnderTest& dlg) { PostAltKey(Control(dlg, IDC_CONNECT), VK_F4); },
                   IDCANCEL},
        EndingCase{"AltF4OnAValueBox",
                   [](ExampleDlgUnderTest& dlg)
                   { PostAltKey(Control(dlg, IDC_TAMB_VALUE), VK_F4); },
                   IDCANCEL},
        EndingCase{"AltF4OnTheDialog",
                   [](ExampleDlgUnderTest& dlg) { PostAltKey(dlg.m_hWnd, VK_F4); }, IDCANCEL}),
    [](const ::testing::TestParamInfo<EndingCase>& row) { return std::string(row.param.name); });

// Tab and the arrow keys are the dialog manager's: each reaches it as it
// was typed, on whatever control it was typed. (Where it then moves the
// focus depends on which window holds the foreground of the desktop that
// the test programs share, so the test looks at what the dialog manager is
// given.)
TEST_F(DialogTest, TabAndArrowKeysReachTheDialogManagerUnchanged)
{
    DialogManagerKeys keys;
    ExampleDlgUnderTest dlg;
    std::vector<std::string> typed;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("no modifier held", [] { SetModifiers(false, false, false); })
        .Do("type",
            [&]
            {
                keys.Watch(dlg.m_hWnd);
                for (int nID : {IDC_CONNECT, IDC_START, IDOK, IDC_TOBJ1_VALUE})
                {
                    HWND hTarget = Control(dlg, nID);
                    for (UINT vk : {VK_TAB, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT})
                    {
                        PostKey(hTarget, vk);
                        const LPARAM lDown = 1 | (::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC) << 16);
                        typed.push_back(DescribeKey(WM_KEYDOWN, vk, lDown, hTarget));
                        typed.push_back(
                            DescribeKey(WM_KEYUP, vk, lDown | (1u << 30) | (1u << 31), hTarget));
                    }
                }
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_SEQUENCE(typed, keys.Seen());
    EXPECT_SEQUENCE(std::vector<std::string>{}, CallLog::Get().Entries());
}

// Enter reaches the dialog manager, which runs a push button's command:
// which one, with BS_DEFPUSHBUTTON on all four, is the platform's choice
// (Close as the default ends the dialog; Connect as the focused one
// connects).
TEST_F(DialogTest, EnterReachesTheDialogManagerWhichRunsAButton)
{
    TextSpy texts;
    DialogManagerKeys keys;
    ExampleDlgUnderTest dlg;
    std::string typed;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("Enter on Connect",
            [&]
            {
                keys.Watch(dlg.m_hWnd);
                HWND hConnect = Control(dlg, IDC_CONNECT);
                PostKeyDown(hConnect, VK_RETURN);
                typed = DescribeKey(WM_KEYDOWN, VK_RETURN,
                                    1 | (::MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC) << 16),
                                    hConnect);
            })
        .Wait("a button ran",
              [] { return !CallLog::Get().Entries().empty() || !ThreadMessageBoxes().empty(); })
        .Do("log any message box", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunUntilTheStepsEndIt(dlg, script), IDOK);
    ASSERT_FALSE(keys.Seen().empty());
    EXPECT_EQ(keys.Seen().front(), typed);
    if (!CallLog::Get().Entries().empty())
    {
        EXPECT_SEQUENCE(expected::SuccessfulConnect(1, "\"Connected to Fake Sensor\""),
                        CallLog::Get().Entries());
    }
}

// A button's mnemonic typed with the focus on a button, plain or with Alt.
struct MnemonicCase
{
    const char* name;
    UINT vk;
    bool bAlt;
    int nFocus;
};

void PrintTo(const MnemonicCase& mnemonic, std::ostream* os)
{
    *os << mnemonic.name;
}

class MnemonicTest : public DialogTest, public ::testing::WithParamInterface<MnemonicCase>
{
};

TEST_P(MnemonicTest, RunsItsButton)
{
    const MnemonicCase& mnemonic = GetParam();
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("focus and type",
            [&]
            {
                SetModifiers(false, false, false);
                HWND hFocus = Control(dlg, mnemonic.nFocus);
                FocusControl(dlg.m_hWnd, mnemonic.nFocus);
                if (mnemonic.bAlt)
                    PostAltKey(hFocus, mnemonic.vk);
                else
                    PostKey(hFocus, mnemonic.vk);
            })
        .Wait("the button ran",
              [] { return !CallLog::Get().Entries().empty() || !ThreadMessageBoxes().empty(); })
        .Do("log any message box", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("no message box", [] { return ThreadMessageBoxes().empty(); })
        .Do("let the handler finish", [] {})
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    std::vector<std::string> expectedCalls;
    switch (mnemonic.vk)
    {
    case 'C':
        expectedCalls = expected::SuccessfulConnect(1, "\"Connected to Fake Sensor\"");
        break;
    case 'D':
        expectedCalls = {expected::kStatusDisconnected, expected::kStartText};
        break;
    case 'S':
        expectedCalls = {expected::kNoConnectionBox};
        break;
    }
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MnemonicTest,
    ::testing::Values(MnemonicCase{"C_OnDisconnect", 'C', false, IDC_DISCONNECT},
                      MnemonicCase{"D_OnConnect", 'D', false, IDC_CONNECT},
                      MnemonicCase{"S_OnClose", 'S', false, IDOK},
                      MnemonicCase{"AltC_OnStart", 'C', true, IDC_START},
                      MnemonicCase{"AltD_OnConnect", 'D', true, IDC_CONNECT},
                      MnemonicCase{"AltS_OnDisconnect", 'S', true, IDC_DISCONNECT}),
    [](const ::testing::TestParamInfo<MnemonicCase>& row) { return std::string(row.param.name); });
