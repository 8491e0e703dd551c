// A dialog opened with no parent is owned by the main window: the owner is
// disabled while it is open and enabled again before its window goes, and it
// is centred over the owner. When the main window's window is destroyed the
// framework forgets it and asks the loops to end.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "TestApp.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace
{
// Only looks: PM_NOREMOVE leaves a WM_QUIT in the queue, so asking does not take away the message
// that RunMain expects at the end.
bool QuitQueued()
{
    MSG msg;
    return ::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

// Records the main window's enabled state at three points of the nested dialog's life:
// initialisation, WM_DESTROY and PostNcDestroy. The main window's handle is passed in separately
// because the parent given may be null or a button.
class NestedDialog : public CDialog
{
public:
    NestedDialog(UINT nIDTemplate, CWnd* pParentWnd, HWND hWndMain)
        : CDialog(nIDTemplate, pParentWnd), m_hWndMain(hWndMain)
    {
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        Record("nested: OnInitDialog, owned by the main window: " +
               YesNo(::GetWindow(m_hWnd, GW_OWNER) == m_hWndMain) +
               ", main window enabled: " + YesNo(::IsWindowEnabled(m_hWndMain)));
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the base class handles the message, so the owner must already be enabled
        // when destruction begins. Were it still disabled then, Windows would have to activate
        // some other window when the dialog goes.
        if (message == WM_DESTROY)
            Record("nested: WM_DESTROY, main window enabled: " +
                   YesNo(::IsWindowEnabled(m_hWndMain)));
        return CDialog::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override
    {
        Record("nested: PostNcDestroy, main window enabled: " +
               YesNo(::IsWindowEnabled(m_hWndMain)));
        CDialog::PostNcDestroy();
    }

private:
    HWND m_hWndMain;
};

// The main window: opens a dialog on ID_TEST_OPEN_NESTED.
class MainDialog : public CDialog
{
public:
    explicit MainDialog(UINT nIDTemplate) : CDialog(nIDTemplate) {}

    UINT m_nNestedTemplate = IDD_TEST_NESTED;
    bool m_bParentIsButton = false;  // the nested dialog's parent: a control of ours
    bool m_bDisabledBefore = false;

    void OnOpenNested()
    {
        // Puts the window in the disabled state before DoModal, to see whether the nested dialog
        // gives back the earlier state instead of simply enabling its owner.
        if (m_bDisabledBefore)
            ::EnableWindow(m_hWnd, FALSE);
        // A child control cannot own a top-level window, so with the button as parent the owner
        // has to be the dialog that contains it.
        CWnd* pParent = m_bParentIsButton ? GetDlgItem(IDC_TEST_BUTTON) : nullptr;
        NestedDialog nested(m_nNestedTemplate, pParent, m_hWnd);
        // Runs its own message loop inside this command handler. The records below are therefore
        // written after the nested window has gone, or at once with -1 if it could not be made.
        const INT_PTR nResult = nested.DoModal();
        Record("main: nested DoModal gave " + std::to_string(nResult));
        Record("main: enabled: " + YesNo(::IsWindowEnabled(m_hWnd)));
        // The end of a nested dialog must not be taken for the end of the main window: the main
        // window stays set and no WM_QUIT is queued.
        Record("main: still the main window: " + YesNo(AfxGetMainWnd() == this) +
               ", quit asked: " + YesNo(QuitQueued()));
        if (m_bDisabledBefore)
            ::EnableWindow(m_hWnd, TRUE);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainDialog, CDialog)
    ON_COMMAND(ID_TEST_OPEN_NESTED, &MainDialog::OnOpenNested)
END_MESSAGE_MAP()

bool SameCentre(const RECT& a, const RECT& b)
{
    // Halving odd sizes in whole pixels can put the centres of two centred rectangles one pixel
    // apart, so that much is allowed.
    const POINT pa = CentreOf(a), pb = CentreOf(b);
    return std::abs(pa.x - pb.x) <= 1 && std::abs(pa.y - pb.y) <= 1;
}

RECT WindowRect(HWND hWnd)
{
    RECT rc = {};
    ::GetWindowRect(hWnd, &rc);
    return rc;
}

class OwnerTest : public FrameworkTest
{
protected:
    // Runs the main dialog as the main window through the script; checks
    // that its end forgets it and asks for the quit, and takes the WM_QUIT.
    INT_PTR RunMain(MainDialog& main, UiScript& script)
    {
        // Must be set before the dialog runs: it is what gives a parentless dialog its owner, and
        // what lets the framework recognise the main window when it is destroyed.
        theTestApp.m_pMainWnd = &main;
        const INT_PTR nResult = RunModal(main, script);
        EXPECT_EQ(nullptr, AfxGetMainWnd()) << "the main window is still set after its window went";
        // Starts at a value other than the expected 0, so that the check below can only pass if
        // the quit message really supplied the code.
        int nExitCode = -1;
        // Taking the message also cleans up for the next run: a WM_QUIT left in the thread's queue
        // would end the next modal loop early.
        EXPECT_TRUE(TakeQuitMessage(&nExitCode)) << "no WM_QUIT after the main window went";
        EXPECT_EQ(0, nExitCode);
        return nResult;
    }
};

TEST_F(OwnerTest, ADialogWithoutParentIsModalToTheMainWindowAndCentredOverIt)
{
    // The second template is not visible when created, as a program's About
    // box; it is shown by the framework.
    const struct
    {
        UINT nIDTemplate;
        const char* pszCaption;
    } cases[] = {{IDD_TEST_NESTED, "Nested test"}, {IDD_TEST_HIDDEN, "Hidden test"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszCaption);
        ClearRecord();
        // This template is placed away from the centre of the work area. Otherwise a dialog
        // centred on the work area would also look centred over the main window, and the two could
        // not be told apart.
        MainDialog main(IDD_TEST_OFFSET);
        main.m_nNestedTemplate = c.nIDTemplate;
        // Filled in by the script while the dialogs run. The steps hold references to these
        // variables, so they must live until RunMain returns.
        HWND hMain = nullptr, hNested = nullptr;
        UiScript script(UiScript::ActionLog::On);
        WaitForDialog(script, "Offset test", hMain, "the main dialog is open");
        OpenNested(script, hMain, c.pszCaption, &hNested)
            .Do("look at both",
                [&]
                {
                    Record("main enabled: " + YesNo(::IsWindowEnabled(hMain)) +
                           ", owned by nothing: " + YesNo(::GetWindow(hMain, GW_OWNER) == nullptr));
                    Record("main centred on the work area: " +
                           YesNo(SameCentre(WindowRect(hMain), WorkArea())));
                    Record("nested centred over main: " +
                           YesNo(SameCentre(WindowRect(hNested), WindowRect(hMain))));
                });
        CloseNested(script, c.pszCaption)
            .Do("look at the active window",
                [&] { Record("main active: " + YesNo(::GetActiveWindow() == hMain)); })
            .Do("close the main dialog", [&] { PostCommand(hMain, IDCANCEL); });
        EXPECT_EQ(IDCANCEL, RunMain(main, script));
        // The order matters as much as the lines: the owner is enabled by the time of WM_DESTROY,
        // and DoModal returns only after PostNcDestroy. The 2 it gives is IDCANCEL.
        EXPECT_SEQUENCE(
            (std::vector<std::string>{
                "> open the nested dialog",
                "nested: OnInitDialog, owned by the main window: yes, main window enabled: no",
                "> look at both", "main enabled: no, owned by nothing: yes",
                "main centred on the work area: no", "nested centred over main: yes",
                "> close the nested dialog", "nested: WM_DESTROY, main window enabled: yes",
                "nested: PostNcDestroy, main window enabled: yes", "main: nested DoModal gave 2",
                "main: enabled: yes", "main: still the main window: yes, quit asked: no",
                "> look at the active window", "main active: yes", "> close the main dialog"}),
            Recorded());
    }
}

// The nested dialog's parent given and the owner's state before it opens:
// the owner is the main window either way, and is enabled after as it was
// before.
struct NestedOwnerCase
{
    // Also becomes part of the test's name, so it must be unique and consist of letters, digits or
    // underscores.
    const char* name;
    bool bParentIsButton;
    bool bDisabledBefore;
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const NestedOwnerCase& row, std::ostream* os)
{
    *os << row.name;
}

class NestedOwnerTest : public OwnerTest, public ::testing::WithParamInterface<NestedOwnerCase>
{
};

TEST_P(NestedOwnerTest, TheMainWindowOwnsTheNestedDialog)
{
    const NestedOwnerCase& row = GetParam();
    MainDialog main(IDD_TEST_OFFSET);
    main.m_bParentIsButton = row.bParentIsButton;
    main.m_bDisabledBefore = row.bDisabledBefore;
    HWND hMain = nullptr;
    UiScript script(UiScript::ActionLog::On);
    WaitForDialog(script, "Offset test", hMain, "the main dialog is open");
    OpenNested(script, hMain);
    CloseNested(script).Do("close the main dialog", [&] { PostCommand(hMain, IDCANCEL); });
    RunMain(main, script);
    // The state expected once the nested dialog closes: "yes" for the button row, "no" for the row
    // disabled beforehand. While the dialog is open it is "no" in both.
    const std::string after = YesNo(!row.bDisabledBefore);
    EXPECT_SEQUENCE(
        (std::vector<std::string>{
            "> open the nested dialog",
            "nested: OnInitDialog, owned by the main window: yes, main window enabled: no",
            "> close the nested dialog", "nested: WM_DESTROY, main window enabled: " + after,
            "nested: PostNcDestroy, main window enabled: " + after, "main: nested DoModal gave 2",
            "main: enabled: " + after, "main: still the main window: yes, quit asked: no",
            "> close the main dialog"}),
        Recorded());
}

// Each row changes one condition only; the case with neither is covered by the test above.
INSTANTIATE_TEST_SUITE_P(
    EachParentAndOwnerState, NestedOwnerTest,
    ::testing::Values(NestedOwnerCase{"AControlAsParentMakesItsDialogTheOwner", true, false},
                      NestedOwnerCase{"AnOwnerThatWasDisabledStaysDisabled", false, true}),
    [](const ::testing::TestParamInfo<NestedOwnerCase>& test)
    { return std::string(test.param.name); });

TEST_F(OwnerTest, ADialogThatCannotBeMadeLeavesItsOwnerEnabled)
{
    for (const UINT nIDTemplate : {IDD_TEST_MISSING, IDD_TEST_BROKEN})
    {
        SCOPED_TRACE(nIDTemplate);
        ClearRecord();
        MainDialog main(IDD_TEST_OFFSET);
        main.m_nNestedTemplate = nIDTemplate;
        HWND hMain = nullptr;
        UiScript script(UiScript::ActionLog::On);
        // No wait is needed between the two commands. They are posted in order, and the failed
        // DoModal returns without opening a window to wait for.
        WaitForDialog(script, "Offset test", hMain, "the main dialog is open")
            .Do("open the nested dialog", [&] { PostCommand(hMain, ID_TEST_OPEN_NESTED); })
            .Do("close the main dialog", [&] { PostCommand(hMain, IDCANCEL); });
        RunMain(main, script);
        // No line starting with "nested:" may appear, since the dialog reaches neither
        // OnInitDialog nor its destruction.
        EXPECT_SEQUENCE(
            (std::vector<std::string>{
                "> open the nested dialog", "main: nested DoModal gave -1", "main: enabled: yes",
                "main: still the main window: yes, quit asked: no", "> close the main dialog"}),
            Recorded());
    }
}

TEST_F(OwnerTest, TheMainWindowIsForgottenWhenItsWindowIsDestroyedFromOutside)
{
    MainDialog main(IDD_TEST_OFFSET);
    UiScript script(UiScript::ActionLog::On);
    script
        .Wait("the main dialog is open", [] { return FindThreadWindow("Offset test") != nullptr; })
        .Do("destroy its window", [] { ::DestroyWindow(FindThreadWindow("Offset test")); });
    // The window goes without EndDialog, so no result was ever set and DoModal gives -1. RunMain
    // checks that the main window is forgotten and the quit asked for on this path too.
    EXPECT_EQ(-1, RunMain(main, script));
}
}  // namespace
