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
// Lists direct children in Z order, from the topmost that GW_CHILD gives down to the last;
// grandchildren are not visited.
std::vector<HWND> ChildWindows(HWND hDialog)
{
    std::vector<HWND> children;
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT))
        children.push_back(hChild);
    return children;
}

HWND Control(ExampleDlgUnderTest& dlg, int nID)
{
    return ::GetDlgItem(dlg.m_hWnd, nID);
}
}  // namespace

TEST_F(DialogTest, RightAfterStartNothingIsConnectedAndConnectHasTheFocus)
{
    ExampleDlgUnderTest dlg;
    struct
    {
        std::string status, tobjMin, tobjMax, tambMin, tambMax, tobjValue, tambValue;
        std::string connect, disconnect, start, close;
        // These three start at values other than the expected ones, so the checks fail if the
        // reading step did not run.
        bool bModuleHeld = true;
        UINT nTimer = 1;
        int nFocus = 0;
    } seen;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("read the dialog", [&] {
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
            seen.nFocus = FocusedControl(h);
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
    ExampleDlgUnderTest dlg;
    int nTargets = 0;
    bool bVisibleAfterEscapes = false;
    std::string status;
    UiScript script;
    WaitUntilShown(script, dlg);
    // Sixteen controls, then the dialog itself; each with the focus on it
    // where it takes the focus.
    for (int i = 0; i <= 16; ++i)
    {
        // Only i is copied, since the loop has moved on by the time the step runs. The windows are
        // looked up inside the step because the dialog does not exist while the script is being
        // built.
        script.Do("Esc pressed and held, target " + std::to_string(i), [&dlg, &nTargets, i] {
            std::vector<HWND> targets = ChildWindows(dlg.m_hWnd);
            targets.push_back(dlg.m_hWnd);
            // With fewer than 17 windows the step leaves without counting, and the check of
            // nTargets then fails.
            if (i >= static_cast<int>(targets.size()))
                return;
            HWND hTarget = targets[static_cast<size_t>(i)];
            // A control without WS_TABSTOP is sent the keys while the focus stays where it was.
            if (::GetWindowLongA(hTarget, GWL_STYLE) & WS_TABSTOP)
                ::SetFocus(hTarget);
            PostKey(hTarget, VK_ESCAPE);
            PostKeyDown(hTarget, VK_ESCAPE);
            PostKeyDown(hTarget, VK_ESCAPE, true);
            PostKeyDown(hTarget, VK_ESCAPE, true);
            PostKey(hTarget, VK_ESCAPE);
            ++nTargets;
        });
    }
    // Handled after every Esc above: the dialog still answers.
    script.Do("click Disconnect", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("Disconnect answered", [] { return LogCount(expected::kStartText) == 1; })
        .Do("look", [&] {
            bVisibleAfterEscapes = ::IsWindowVisible(dlg.m_hWnd) != FALSE;
            status = ItemText(dlg.m_hWnd, IDC_STATUS);
        })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK) << "Esc ended the dialog";

    EXPECT_EQ(nTargets, 17) << "sixteen controls and the dialog";
    EXPECT_TRUE(bVisibleAfterEscapes);
    EXPECT_EQ(status, "Disconnected");
    // Disconnect's two texts are the whole expected log, so an Esc that set off a handler with
    // logged calls would show as an extra entry.
    const std::vector<std::string> expectedCalls = {expected::kStatusDisconnected,
                                                    expected::kStartText};
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
}

// One way of ending the dialog, and the code DoModal gives for it.
struct EndingCase
{
    // Serves as step label, printed value and test name, so it must be unique and hold only
    // letters, digits or underscores.
    const char* name;
    std::function<void(ExampleDlgUnderTest&)> act;
    INT_PTR nResult;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case;
// without it the struct would appear as raw bytes.
void PrintTo(const EndingCase& ending, std::ostream* os)
{
    *os << ending.name;
}

class DialogEndingTest : public DialogTest, public ::testing::WithParamInterface<EndingCase>
{
};

// The act is the script's last step, so no later step closes the dialog: the modal run has to end
// through it, and RunDialog hands back the code it ended with. The empty log shows that ending
// without a connection calls nothing of the component.
TEST_P(DialogEndingTest, EndsTheModalRunWithItsCode)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg).Do(GetParam().name, [&] { GetParam().act(dlg); });
    EXPECT_EQ(RunDialog(dlg, script), GetParam().nResult);
    EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window outlived the modal run";
    EXPECT_SEQUENCE(std::vector<std::string>{}, CallLog::Get().Entries());
}

// The button ways give IDOK. The others give IDCANCEL: Alt+F4 becomes the system command SC_CLOSE,
// that becomes WM_CLOSE, and a dialog by default answers WM_CLOSE with the Cancel command.
INSTANTIATE_TEST_SUITE_P(
    Ways, DialogEndingTest,
    ::testing::Values(
        EndingCase{"CloseButton", [](ExampleDlgUnderTest& dlg) { ClickButton(dlg.m_hWnd, IDOK); },
                   IDOK},
        EndingCase{"SpaceOnTheFocusedCloseButton",
                   [](ExampleDlgUnderTest& dlg) {
                       ::SetFocus(Control(dlg, IDOK));
                       // A focused button turns Space into a click by itself when the key comes
                       // up, so this reaches the same IDOK command as the mouse click.
                       PostKey(Control(dlg, IDOK), VK_SPACE);
                   },
                   IDOK},
        EndingCase{"CloseBox",
                   [](ExampleDlgUnderTest& dlg) {
                       ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                   },
                   IDCANCEL},
        EndingCase{"CloseMessage",
                   [](ExampleDlgUnderTest& dlg) { ::PostMessageA(dlg.m_hWnd, WM_CLOSE, 0, 0); },
                   IDCANCEL},
        EndingCase{"AltF4OnTheFocusedControl",
                   [](ExampleDlgUnderTest&) { PostAltKey(::GetFocus(), VK_F4); }, IDCANCEL},
        EndingCase{"AltF4OnTheDialog",
                   [](ExampleDlgUnderTest& dlg) { PostAltKey(dlg.m_hWnd, VK_F4); }, IDCANCEL}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Each key step notes the focus first, then posts one key, and the wait after it ends once the
// focus has left the noted control. Five keys thus give six notes: Connect, Tab to Disconnect, Tab
// to Start, Shift+Tab to Disconnect, Up to Connect, Down to Disconnect.
TEST_F(DialogTest, TabAndArrowKeysMoveTheFocusThroughTheDialogManager)
{
    ExampleDlgUnderTest dlg;
    std::vector<int> focus;
    UiScript script;
    // The note belongs at the start of the next step: a posted key is handled only after the step
    // that posted it has returned to the message loop.
    auto noteFocus = [&] { focus.push_back(FocusedControl(dlg.m_hWnd)); };
    WaitUntilShown(script, dlg)
        .Do("no modifier held", [] { SetModifiers(false, false, false); })
        .Do("Tab", [&] {
            noteFocus();
            PostKey(::GetFocus(), VK_TAB);
        })
        .Wait("focus moved", [&] { return FocusedControl(dlg.m_hWnd) != IDC_CONNECT; })
        .Do("Tab", [&] {
            noteFocus();
            PostKey(::GetFocus(), VK_TAB);
        })
        .Wait("focus moved", [&] { return FocusedControl(dlg.m_hWnd) != IDC_DISCONNECT; })
        .Do("Shift+Tab", [&] {
            noteFocus();
            // Shift has to stay down until the key is handled, because the dialog manager looks at
            // the key state then, not when the key was posted.
            SetModifiers(true, false, false);
            PostKey(::GetFocus(), VK_TAB);
        })
        .Wait("focus moved back", [&] { return FocusedControl(dlg.m_hWnd) != IDC_START; })
        .Do("Up", [&] {
            SetModifiers(false, false, false);
            noteFocus();
            PostKey(::GetFocus(), VK_UP);
        })
        .Wait("focus moved up", [&] { return FocusedControl(dlg.m_hWnd) != IDC_DISCONNECT; })
        .Do("Down", [&] {
            noteFocus();
            PostKey(::GetFocus(), VK_DOWN);
        })
        .Wait("focus moved down", [&] { return FocusedControl(dlg.m_hWnd) != IDC_CONNECT; })
        .Do("click Close", [&] {
            noteFocus();
            ClickButton(dlg.m_hWnd, IDOK);
        });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    // Clears Shift even if the run ended before the step that lets it go.
    SetModifiers(false, false, false);

    const std::vector<int> expectedFocus = {IDC_CONNECT, IDC_DISCONNECT, IDC_START, IDC_DISCONNECT,
                                            IDC_CONNECT, IDC_DISCONNECT};
    EXPECT_EQ(focus, expectedFocus);
}

// Which button Enter runs while the focus is on none the dialog manager
// has made the default is the platform's choice; once Tab or Shift+Tab has
// brought the focus to a push button, Enter runs that one.
TEST_F(DialogTest, EnterRunsThePushButtonTabbedTo)
{
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("no modifier held", [] { SetModifiers(false, false, false); })
        .Do("Tab to Disconnect", [&] { PostKey(::GetFocus(), VK_TAB); })
        .Wait("on Disconnect", [&] { return FocusedControl(dlg.m_hWnd) == IDC_DISCONNECT; })
        .Do("Enter", [&] { PostKey(::GetFocus(), VK_RETURN); })
        .Wait("disconnected", [] { return LogCount(expected::kStartText) == 1; })
        .Do("Shift+Tab to Connect", [&] {
            SetModifiers(true, false, false);
            PostKey(::GetFocus(), VK_TAB);
        })
        .Wait("on Connect", [&] { return FocusedControl(dlg.m_hWnd) == IDC_CONNECT; })
        .Do("Enter", [&] {
            SetModifiers(false, false, false);
            PostKey(::GetFocus(), VK_RETURN);
        })
        .Wait("connected", [&] {
            // A message box also ends the wait, so a failed Connect does not hold up the script;
            // the box is then logged and makes the comparison below fail.
            return ItemText(dlg.m_hWnd, IDC_STATUS) != "Disconnected" || !ThreadMessageBoxes().empty();
        })
        .Do("log any message box", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("no message box", [] { return ThreadMessageBoxes().empty(); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    SetModifiers(false, false, false);

    // Ten entries: the two texts from Enter on Disconnect, then the eight of a full Connect. A
    // second run of either button would add more.
    std::vector<std::string> expectedCalls = {expected::kStatusDisconnected, expected::kStartText};
    expected::Append(expectedCalls, expected::SuccessfulConnect(1, "\"Connected to Fake Sensor\""));
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
}

// A button's mnemonic typed with the focus on a button, plain or with Alt.
struct MnemonicCase
{
    const char* name;
    // For a letter the virtual-key code is its capital's character code, so 'C' means the C key.
    UINT vk;
    bool bAlt;
    // In each row this is another button than the one the letter names, so a press of the focused
    // button would give the wrong calls.
    int nFocus;
};

void PrintTo(const MnemonicCase& mnemonic, std::ostream* os)
{
    *os << mnemonic.name;
}

class MnemonicTest : public DialogTest, public ::testing::WithParamInterface<MnemonicCase>
{
};

// The dialog starts with no connection and each case runs one button on it, so C connects, D just
// sets the two texts and S meets the no-connection box. The run is judged by the whole log, which
// would also show a second button or a second click.
TEST_P(MnemonicTest, RunsItsButton)
{
    const MnemonicCase& mnemonic = GetParam();
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("focus and type", [&] {
            SetModifiers(false, false, false);
            HWND hFocus = Control(dlg, mnemonic.nFocus);
            ::SetFocus(hFocus);
            // Push buttons take no character input, so the dialog manager treats even a plain
            // letter as a mnemonic; Alt is needed only when the focused control wants characters.
            if (mnemonic.bAlt)
                PostAltKey(hFocus, mnemonic.vk);
            else
                PostKey(hFocus, mnemonic.vk);
        })
        .Wait("the button ran", [] {
            // Either sign will do: Connect and Disconnect log entries, while Start without a
            // connection stops at a message box.
            return !CallLog::Get().Entries().empty() || !ThreadMessageBoxes().empty();
        })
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

// Each of the three letters runs once plain and once with Alt. The lambda turns the row's name
// into the test's name, so a failure reads as, say, AltC_OnStart.
INSTANTIATE_TEST_SUITE_P(
    Keys, MnemonicTest,
    ::testing::Values(MnemonicCase{"C_OnDisconnect", 'C', false, IDC_DISCONNECT},
                      MnemonicCase{"D_OnConnect", 'D', false, IDC_CONNECT},
                      MnemonicCase{"S_OnClose", 'S', false, IDOK},
                      MnemonicCase{"AltC_OnStart", 'C', true, IDC_START},
                      MnemonicCase{"AltD_OnConnect", 'D', true, IDC_CONNECT},
                      MnemonicCase{"AltS_OnDisconnect", 'S', true, IDC_DISCONNECT}),
    [](const ::testing::TestParamInfo<MnemonicCase>& info) { return std::string(info.param.name); });
