// The About box as the main dialog opens it: owned by the main dialog, which
// is disabled meanwhile, centred over it within the work area, with its
// controls as created; closed by OK, Enter, Esc, its close box and Alt+F4,
// after which the main dialog is enabled and active and runs on.
#include "AboutProbe.h"

#include <CallLog.h>
#include <DialogHarness.h>
#include "app/ExampleHelp.h"
#include <MessageBoxProbe.h>
#include <WindowSpy.h>

#include "resource.h"
#include "ui/AboutDlg.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
// Opens the About box from a running main dialog and checks where it stands, what it contains, how
// it closes and what F1 shows in it. Each test builds a UiScript of waits and actions and hands it
// to RunDialog; the script's lambdas run while the dialog does and copy what they see into locals
// of the test. The expectations come after RunDialog has returned, when the windows are gone.
// Tests of messages compare the call log, to which the watched box, the main dialog's filter and
// the F1 test add their lines.
bool MainDialogShown(const CExampleDlg& dlg)
{
    return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd);
}

// Posts the command instead of sending it, so that the script step returns at once; SendMessage
// would hold the step until the command's handler had finished.
void OpenAboutBox(HWND hMainDialog)
{
    ::PostMessageA(hMainDialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
}

// Where the main dialog is put before the About box opens, given the work
// area and its own size; and where the About box must then stand.
enum class Expect
{
    CentredOverMainDialog,
    AtWorkAreaRightBottom,
    AtWorkAreaLeftTop
};
struct PlacementCase
{
    const char* name;
    bool bMove;
    // Called only when bMove is set, so a row that leaves the dialog in place may hold nullptr
    // here.
    POINT (*position)(const RECT& work, SIZE main);
    Expect expect;
};

const PlacementCase kPlacementCases[] = {
    {"AsTheDialogIsPlaced", false, nullptr, Expect::CentredOverMainDialog},
    {"MainDialogNearTheTopLeft", true,
     [](const RECT& work, SIZE) {
         // Centring fits here as long as the box is at most 20 pixels wider and 40 taller than the
         // main dialog: a box 20 wider starts 10 pixels to the dialog's left, just on the edge of
         // the work area.
         return POINT{work.left + 10, work.top + 20};
     },
     Expect::CentredOverMainDialog},
    // Centred over the main dialog the box would stand off the work area.
    {"MainDialogMostlyPastTheRightBottom", true,
     [](const RECT& work, SIZE) {
         // With a work area that ends at 1920, 1040 the dialog's corner goes to 1800, 980, so at
         // most 120 by 60 pixels of it stay inside.
         return POINT{work.right - 120, work.bottom - 60};
     },
     Expect::AtWorkAreaRightBottom},
    {"MainDialogMostlyPastTheLeftTop", true,
     [](const RECT& work, SIZE main) {
         // Needs the dialog's size to leave its last 120 by 60 pixels inside: with a work area
         // from 0, 0 and a dialog of 400 by 300 the corner goes to -280, -240, and the dialog ends
         // at 120, 60.
         return POINT{work.left - main.cx + 120, work.top - main.cy + 60};
     },
     Expect::AtWorkAreaLeftTop},
};

// GoogleTest finds this by the argument's namespace and prints the row by name in its messages;
// without it the row would appear as raw bytes.
void PrintTo(const PlacementCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class AboutPlacement : public DialogTest, public ::testing::WithParamInterface<PlacementCase>
{
};
}  // namespace

TEST_P(AboutPlacement, CentredOverTheMainDialogWithinTheWorkArea)
{
    const PlacementCase& testCase = GetParam();
    ExampleDlgUnderTest dlg;
    UiScript script;
    HWND hAbout = nullptr;
    RECT rcMain = {}, rcAbout = {}, rcWork = {};
    script.Wait("dialog", [&] { return MainDialogShown(dlg); })
        .Do("place the main dialog, open the About box",
            [&]
            {
                // Read before the move, because the new position is worked out from it.
                rcWork = WorkAreaOf(dlg.m_hWnd);
                if (testCase.bMove)
                {
                    const RECT rc = WindowRect(dlg.m_hWnd);
                    const POINT at = testCase.position(rcWork,
                                                       {rc.right - rc.left, rc.bottom - rc.top});
                    ::SetWindowPos(dlg.m_hWnd, nullptr, at.x, at.y, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
                // Read again after the move, so that the centre is compared with the place the
                // dialog really has, whether or not it was moved.
                rcMain = WindowRect(dlg.m_hWnd);
                OpenAboutBox(dlg.m_hWnd);
            })
        .Wait("About box", [&] { return (hAbout = FindAboutBox(dlg.m_hWnd)) != nullptr; })
        .Do("read its place, OK",
            [&]
            {
                // Has to come before the click, which ends the box and with it the rectangle.
                rcAbout = WindowRect(hAbout);
                ClickButton(hAbout, IDOK);
            })
        .Wait("About box gone", [&] { return !::IsWindow(hAbout); })
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    const std::string where = "main dialog " + DescribeRect(rcMain) + ", About box " +
                              DescribeRect(rcAbout) + ", work area " + DescribeRect(rcWork);
    // The rectangle starts as zeros, so a width of 0 means that the box was never measured; the
    // test stops here, before it compares edges that mean nothing.
    ASSERT_GT(rcAbout.right - rcAbout.left, 0) << where;
    switch (testCase.expect)
    {
    case Expect::CentredOverMainDialog:
    {
        // The framework halves the extents in integers: a pixel either way.
        const POINT main = DoubledCentre(rcMain), about = DoubledCentre(rcAbout);
        // Doubled centres stay whole numbers, so 2 here is one pixel. A main dialog from 0 to 400
        // has 400; a box 301 wide placed at 49 ends at 350 and has 399, a difference of 1.
        EXPECT_LE(std::abs(main.x - about.x), 2) << where;
        EXPECT_LE(std::abs(main.y - about.y), 2) << where;
        break;
    }
    // No tolerance at the edges: the box must be pushed back by exactly as much as it would have
    // stood out.
    case Expect::AtWorkAreaRightBottom:
        EXPECT_EQ(rcAbout.right, rcWork.right) << where;
        EXPECT_EQ(rcAbout.bottom, rcWork.bottom) << where;
        break;
    case Expect::AtWorkAreaLeftTop:
        EXPECT_EQ(rcAbout.left, rcWork.left) << where;
        EXPECT_EQ(rcAbout.top, rcWork.top) << where;
        break;
    }
}

// The row's name becomes the last part of the test's name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(About, AboutPlacement, ::testing::ValuesIn(kPlacementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& row)
                         { return std::string(row.param.name); });

namespace
{
// The buffer starts as zeros, so a failed call gives an empty string; a name longer than 63
// characters is cut.
std::string ClassOf(HWND hWnd)
{
    char szClass[64] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    return szClass;
}

// One line per control, first created first; an icon control by the icon
// it shows.
std::vector<std::string> DescribeControls(HWND hDialog, HICON hApplicationIcon)
{
    std::vector<std::string> lines;
    // GW_CHILD gives the topmost child and GW_HWNDNEXT goes down the Z order, so raising or
    // lowering a control would change the order of the lines. Children of a control are not
    // visited.
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT))
    {
        // LOWORD makes an identifier of -1 and one of 65535 print alike, as 65535.
        std::string line = Printf("id %d %s ", LOWORD(::GetDlgCtrlID(hChild)),
                                  ClassOf(hChild).c_str());
        const LONG nStyle = ::GetWindowLongA(hChild, GWL_STYLE);
        // Icons and plain texts share the class Static, so the style has to tell them apart. The
        // mask drops flags that say nothing of the kind of control, and the class name is compared
        // without regard to case, as Windows does.
        if (lstrcmpiA(ClassOf(hChild).c_str(), "Static") == 0 && (nStyle & SS_TYPEMASK) == SS_ICON)
        {
            HICON hIcon = reinterpret_cast<HICON>(::SendMessageA(hChild, STM_GETICON, 0, 0));
            // Null is tested first; otherwise a missing icon would match an application icon that
            // is null as well.
            line += hIcon == nullptr            ? "without an icon"
                    : hIcon == hApplicationIcon ? "showing the application icon"
                                                : "showing another icon";
        }
        else
        {
            char szText[256] = {};
            ::GetWindowTextA(hChild, szText, sizeof szText);
            line += "\"" + std::string(szText) + "\"";
        }
        // IsWindowVisible also looks at the parents, so with the dialog itself hidden every line
        // would end in this word.
        if (!::IsWindowVisible(hChild))
            line += " hidden";
        lines.push_back(line);
    }
    return lines;
}

// Takes the text of the control just before OK in the Z order, so it depends on the notice being
// placed right before the button. The result is empty when there is no such control or it has no
// text.
std::string NoticeLine(HWND hAbout)
{
    HWND hNotice = ::GetWindow(::GetDlgItem(hAbout, IDOK), GW_HWNDPREV);
    char szText[256] = {};
    ::GetWindowTextA(hNotice, szText, sizeof szText);
    return szText;
}
}  // namespace

TEST_F(DialogTest, AboutBoxIsOwnedByTheDisabledMainDialogAndShowsIconNameAndOk)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    struct
    {
        HWND hMain = nullptr;
        HWND hAbout = nullptr;
        HWND hOk = nullptr;
        HWND hOwner = nullptr;
        // Both flags start as the opposite of what is expected, so a look that never took place
        // fails the test.
        bool bMainEnabled = true;
        bool bAboutEnabled = false;
        HWND hActive = nullptr;
        HWND hFocus = nullptr;
        LRESULT nDefId = 0;
        bool bBoundToAboutDlg = false;
        std::vector<std::string> controls;
        std::string notice;
    } seen;
    // Gets the address of the handle, not its value, because the window is created only when
    // RunDialog runs.
    AboutCycle cycle(
        &dlg.m_hWnd,
        [&](HWND hAbout)
        {
            seen.hMain = dlg.m_hWnd;
            seen.hAbout = hAbout;
            seen.hOk = ::GetDlgItem(hAbout, IDOK);
            seen.hOwner = ::GetWindow(hAbout, GW_OWNER);
            seen.bMainEnabled = ::IsWindowEnabled(dlg.m_hWnd) != FALSE;
            seen.bAboutEnabled = ::IsWindowEnabled(hAbout) != FALSE;
            // GetActiveWindow and GetFocus answer for the calling thread only, so this look has to
            // run on the thread that owns the dialogs.
            seen.hActive = ::GetActiveWindow();
            seen.hFocus = ::GetFocus();
            seen.nDefId = ::SendMessageA(hAbout, DM_GETDEFID, 0, 0);
            // FromHandlePermanent returns null for a window without a lasting C++ object instead
            // of making a temporary one, and dynamic_cast passes the null on, so an unbound box
            // leaves the flag false.
            seen.bBoundToAboutDlg = dynamic_cast<CAboutDlg*>(CWnd::FromHandlePermanent(hAbout)) !=
                                    nullptr;
            seen.controls = DescribeControls(hAbout, dlg.m_hIcon);
            seen.notice = NoticeLine(hAbout);
        },
        [](HWND hAbout) { ClickButton(hAbout, IDOK); }, [] {});
    // std::ref makes the script run this very cycle; with a copy, Undisturbed() below would ask an
    // object that never ran.
    script.Wait("dialog", [&] { return MainDialogShown(dlg); })
        .Wait("the About box opened, looked at and closed", std::ref(cycle))
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_TRUE(seen.bBoundToAboutDlg) << "the box is a CAboutDlg";
    EXPECT_EQ(seen.hOwner, seen.hMain) << "owned by the main dialog";
    EXPECT_FALSE(seen.bMainEnabled) << "the main dialog is disabled while the box is open";
    EXPECT_TRUE(seen.bAboutEnabled);
    // Test programs that open windows take turns on the desktop, so nothing
    // else takes the activation.
    EXPECT_TRUE(cycle.Undisturbed()) << "another program took the activation";
    EXPECT_EQ(seen.hActive, seen.hAbout) << "the box is the active window";
    EXPECT_EQ(seen.hFocus, seen.hOk) << "OK holds the focus";
    // The identifier is in the low word and DC_HASDEFID in the high one; a dialog without a
    // default button answers 0.
    EXPECT_EQ(seen.nDefId, MAKELRESULT(IDOK, DC_HASDEFID)) << "OK is the default button";
    EXPECT_FALSE(seen.notice.empty()) << "a notice line";
    // The notice is put in as it was read, so its wording is not fixed here, only that it is not
    // empty and stands between the name and OK.
    const std::vector<std::string> expectedControls = {
        "id 65535 Static showing the application icon",
        "id 65535 Static \"DuvantelExample Version 1.0\"",
        "id 65535 Static \"" + seen.notice + "\"",
        "id 1 Button \"OK\"",
    };
    EXPECT_SEQUENCE(expectedControls, seen.controls);
}

namespace
{
// The main dialog, logging the key-downs its Esc filter is offered.
class FilterWatchingDlg : public ExampleDlgUnderTest
{
protected:
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Logged before the base class sees the message, so a key it swallows still leaves a line.
        // WM_SYSKEYDOWN is included because Alt+F4 arrives as that.
        if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN)
            CallLog::Get().Add(Printf("main dialog filter %s(0x%02X)",
                                      pMsg->message == WM_KEYDOWN ? "WM_KEYDOWN" : "WM_SYSKEYDOWN",
                                      static_cast<unsigned>(pMsg->wParam)));
        return ExampleDlgUnderTest::PreTranslateMessage(pMsg);
    }
};

struct CloseCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; all they need comes
    // through the box's handle.
    void (*close)(HWND hAbout);
    std::vector<std::string> expected;  // what reaches the box
};

// The last two rows share one path: the default handling of SC_CLOSE sends WM_CLOSE, which the
// dialog turns into IDCANCEL. Hence three lines for them and a single one for OK, Enter and Esc.
const CloseCase kCloseCases[] = {
    {"OkButton", [](HWND hAbout) { ClickButton(hAbout, IDOK); }, {"About box: WM_COMMAND IDOK"}},
    {"Enter",
     [](HWND hAbout) { PostKey(FocusIn(hAbout), VK_RETURN); },
     {"About box: WM_COMMAND IDOK"}},
    // The box's own dialog processing takes Esc; the main dialog's filter
    // never sees it.
    {"Escape",
     [](HWND hAbout) { PostKey(FocusIn(hAbout), VK_ESCAPE); },
     {"About box: WM_COMMAND IDCANCEL"}},
    {"CloseBox",
     [](HWND hAbout) { ::PostMessageA(hAbout, WM_SYSCOMMAND, SC_CLOSE, 0); },
     {"About box: WM_SYSCOMMAND SC_CLOSE", "About box: WM_CLOSE",
      "About box: WM_COMMAND IDCANCEL"}},
    {"AltF4",
     [](HWND hAbout) { PostAltKey(FocusIn(hAbout), VK_F4); },
     {"About box: WM_SYSCOMMAND SC_CLOSE", "About box: WM_CLOSE",
      "About box: WM_COMMAND IDCANCEL"}},
};

void PrintTo(const CloseCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

// A fixture of its own, since the parameter type and the rows belong to the fixture class.
class AboutClose : public DialogTest, public ::testing::WithParamInterface<CloseCase>
{
};
}  // namespace

TEST_P(AboutClose, ClosesTheBoxAndTheMainDialogIsEnabledActiveAndRunning)
{
    FilterWatchingDlg dlg;
    UiScript script;
    HWND hMain = nullptr;
    bool bFocusOnOk = false;
    bool bMainEnabledAfter = false;
    HWND hActiveAfter = nullptr;
    AboutCycle cycle(
        &dlg.m_hWnd,
        [&](HWND hAbout)
        {
            // Kept in a local, because dlg.m_hWnd no longer holds the handle once RunDialog has
            // returned.
            hMain = dlg.m_hWnd;
            // The user works in the box: it is active, and OK has the focus.
            bFocusOnOk = FocusIn(hAbout) == ::GetDlgItem(hAbout, IDOK);
            // Watching starts on the open box, so the messages of its creation stay out of the
            // log. Each cycle has a new window and needs this anew.
            SpyOnMessages(hAbout, "About box", kSpyCommands);
        },
        GetParam().close,
        [&]
        {
            // Read while the main dialog still runs; the script's next step closes it.
            bMainEnabledAfter = ::IsWindowEnabled(dlg.m_hWnd) != FALSE;
            hActiveAfter = ::GetActiveWindow();
        });
    // Modifiers are released before any key is posted, because a held Alt or Shift would give the
    // key another meaning.
    script.Wait("dialog", [&] { return MainDialogShown(dlg); })
        .Do("no modifier held", [] { SetModifiers(false, false, false); })
        .Wait(std::string("the About box opened and closed by ") + GetParam().name, std::ref(cycle))
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK) << "the main dialog ran on until Close";
    EXPECT_TRUE(bFocusOnOk) << "OK holds the box's focus";
    EXPECT_TRUE(bMainEnabledAfter) << "the main dialog is enabled again";
    EXPECT_TRUE(cycle.Undisturbed()) << "another program took the activation";
    EXPECT_EQ(hActiveAfter, hMain) << "and active";
    // The same for every cycle; none of the keys reached the main dialog's
    // filter.
    std::vector<std::string> expected;
    // The box may have been opened more than once, and each time adds the full list: two cycles of
    // the CloseBox row make 2 x 3 = 6 lines.
    for (int i = 0; i < cycle.Cycles(); ++i)
        expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_SEQUENCE(expected, CallLog::Get().Entries());
}

INSTANTIATE_TEST_SUITE_P(About, AboutClose, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& row)
                         { return std::string(row.param.name); });

TEST_F(DialogTest, F1InTheAboutBoxShowsItsHelpTopicAndLeavesTheBoxOpen)
{
    const AFX_HELP_TOPIC* pTopic = exampleHelpTopics;
    // An entry with a null pszText ends the table, so the loop stops either on the About box's
    // topic or on that end mark.
    while (pTopic->pszText != nullptr && pTopic->nIDHelp != IDD_ABOUTBOX)
        ++pTopic;
    // Stops the test on the end mark, since the topic's title and text are formatted into the
    // expected line further down.
    ASSERT_NE(pTopic->pszText, nullptr) << "the About box has a help topic";

    ExampleDlgUnderTest dlg;
    UiScript script;
    HWND hAbout = nullptr;
    bool bOpenAfterHelp = false;
    ForegroundWatch watch;
    // The help handler looks for the dialog where the focus is when it runs.
    // When another program took the activation before that, the box it shows
    // says nothing: it is dismissed unread and F1 pressed again.
    enum class Phase
    {
        // No box may be open; the next call posts F1.
        Press,
        // F1 is posted and its box has not come up yet.
        AwaitBox,
        // An unread box was told to close and may still be there.
        AwaitGone
    } phase = Phase::Press;
    int nPresses = 0;
    // The script calls this again until it returns true, so it never waits itself: each call does
    // at most one step and keeps its place in phase.
    auto pressUntilAnswered = [&]
    {
        const std::vector<HWND> boxes = ThreadMessageBoxes();
        switch (phase)
        {
        case Phase::Press:
            // Pressing only with no box open keeps an earlier box from being taken for the answer
            // to this press.
            if (boxes.empty())
            {
                HWND hTarget = FocusIn(hAbout);
                // Reset before the key is posted, so that a loss of activation at any time from
                // the press to the box counts.
                watch.Reset();
                PostKey(hTarget, VK_F1);
                // Counts repeated presses too, as each one is expected in the log.
                ++nPresses;
                phase = Phase::AwaitBox;
            }
            return false;
        case Phase::AwaitBox:
            if (boxes.empty())
                return false;
            // Only a box that came up with the activation kept is read and logged; its line
            // therefore appears once, however many presses it took.
            if (!watch.Lost())
            {
                // Read before the box is told to close, while its texts can still be fetched.
                const MessageBoxSeen box = ReadMessageBox(boxes.front());
                CallLog::Get().Add(Printf("MessageBox(%s, \"%s\", \"%s\", %s)",
                                          WindowName(box.hOwner, dlg.m_hWnd).c_str(),
                                          box.caption.c_str(), box.text.c_str(), box.icon.c_str()));
                ::PostMessageA(box.hWnd, WM_COMMAND, IDOK, 0);
                return true;
            }
            ::PostMessageA(boxes.front(), WM_COMMAND, IDOK, 0);
            // The post only queues the command, so the box can still be listed at the next call;
            // without this phase it would be taken for a new answer.
            phase = Phase::AwaitGone;
            return false;
        case Phase::AwaitGone:
            if (boxes.empty())
                phase = Phase::Press;
            return false;
        }
        return false;
    };
    script.Wait("dialog", [&] { return MainDialogShown(dlg); })
        .Do("open the About box",
            [&]
            {
                SetModifiers(false, false, false);
                OpenAboutBox(dlg.m_hWnd);
            })
        .Wait("About box", [&] { return (hAbout = FindAboutBox(dlg.m_hWnd)) != nullptr; })
        .Do("watch it", [&] { SpyOnMessages(hAbout, "About box", kSpyCommands); })
        .Wait("F1 answered by a help box", pressUntilAnswered)
        .Wait("help box gone", [] { return ThreadMessageBoxes().empty(); })
        .Do("OK",
            [&]
            {
                // Must be read before the click on OK, which closes the box in any case.
                bOpenAfterHelp = ::IsWindowVisible(hAbout) != FALSE;
                ClickButton(hAbout, IDOK);
            })
        .Wait("About box gone", [&] { return !::IsWindow(hAbout); })
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_TRUE(bOpenAfterHelp) << "the help box leaves the About box open";
    // Each press reached the box as the Help command.
    std::vector<std::string> expected(static_cast<size_t>(nPresses),
                                      "About box: WM_COMMAND ID_HELP");
    // With two presses the log holds two ID_HELP lines, then this one line, then IDOK, because a
    // box dismissed unread adds none.
    expected.push_back(Printf("MessageBox(About box, \"%s\", \"%s\", information)",
                              pTopic->pszTitle, pTopic->pszText));
    expected.push_back("About box: WM_COMMAND IDOK");
    EXPECT_SEQUENCE(expected, CallLog::Get().Entries());
}

// Each choice of the item makes a fresh box, which behaves as the first.
TEST_F(DialogTest, AboutBoxOpensAgainAfterItWasClosed)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    // The handles are not compared with each other: Windows may give a new window the value of a
    // destroyed one.
    HWND hFirst = nullptr, hSecond = nullptr;
    bool bMainDisabledTheSecondTime = false;
    // The script waits until the first box is gone before it asks for another; otherwise the
    // search could find the old box again.
    script.Wait("dialog", [&] { return MainDialogShown(dlg); })
        .Do("open the About box", [&] { OpenAboutBox(dlg.m_hWnd); })
        .Wait("About box", [&] { return (hFirst = FindAboutBox(dlg.m_hWnd)) != nullptr; })
        .Do("OK", [&] { ClickButton(hFirst, IDOK); })
        .Wait("About box gone", [&] { return !::IsWindow(hFirst); })
        .Do("open it again", [&] { OpenAboutBox(dlg.m_hWnd); })
        .Wait("About box again", [&] { return (hSecond = FindAboutBox(dlg.m_hWnd)) != nullptr; })
        .Do("OK",
            [&]
            {
                // Read while the second box is open, as closing it enables the main dialog again.
                bMainDisabledTheSecondTime = !::IsWindowEnabled(dlg.m_hWnd);
                ClickButton(hSecond, IDOK);
            })
        .Wait("About box gone again", [&] { return !::IsWindow(hSecond); })
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_TRUE(bMainDisabledTheSecondTime);
}
