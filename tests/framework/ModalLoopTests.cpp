// The modal loop: each key-down goes to PreTranslateMessage before it is
// dispatched and may be kept there; the dialog manager's keys end the
// dialog; DoModal's result and the loop's end in the less common ways.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "KeysDialog.h"
#include "UiScript.h"
#include "TestApp.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

namespace
{
using ModalLoopTest = FrameworkTest;

// Checks both orders at once: PreTranslateMessage comes before the edit for a key that passes, and
// the edit gets nothing for a key that is kept.
TEST_F(ModalLoopTest, OffersEachKeyToPreTranslateMessageBeforeTheControlGetsIt)
{
    KeysDialog dlg;
    dlg.m_bRecordPreTranslate = true;
    // F5 is still recorded by PreTranslateMessage, which records before it looks at this set.
    dlg.m_consumedKeys = {VK_F5};
    HWND hDlg = nullptr;
    HWND hEdit = nullptr;
    UiScript script(UiScript::ActionLog::On);
    WaitForDialog(script, "Keys test", hDlg);
    WaitForEdit(script, hDlg, hEdit)
        .Do("A to the edit", [&] { PostKeyDown(hEdit, 'A'); })
        .Do("F5, which PreTranslateMessage keeps, to the edit", [&] { PostKeyDown(hEdit, VK_F5); })
        .Do("B to the edit", [&] { PostKeyDown(hEdit, 'B'); })
        .Do("read the edit", [&] { Record("the edit holds \"" + WindowText(hEdit) + "\""); })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    RunModal(dlg, script);
    // The text "ab" shows that the keys that pass are also translated: A and B turn into
    // characters, in lower case as Shift is up. F5 has no "edit:" line because it was kept.
    EXPECT_SEQUENCE((std::vector<std::string>{
                        "> A to the edit", "PreTranslateMessage: A for the edit",
                        "edit: WM_KEYDOWN A", "> F5, which PreTranslateMessage keeps, to the edit",
                        "PreTranslateMessage: F5 for the edit", "> B to the edit",
                        "PreTranslateMessage: B for the edit", "edit: WM_KEYDOWN B",
                        "> read the edit", "the edit holds \"ab\"", "> end"}),
                    Recorded());
}

// The help-key hook is a message filter that the dialog manager runs; a
// paint or timer message given to it would run the filters only to be
// dispatched as the loop dispatches it, so the loop gives it input alone.
constexpr UINT kProbeMessage = WM_APP + 7;

// Records which messages reach the WH_MSGFILTER hook from the dialog manager. Key-downs and the
// probe message get different lines, so that the test can tell that one came and the other did
// not.
LRESULT CALLBACK RecordDialogFilter(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* pMsg = reinterpret_cast<const MSG*>(lParam);
    // IsDialogMessage runs the filters with the code MSGF_DIALOGBOX; calls from menus and other
    // loops carry other codes and are passed on unrecorded.
    if (nCode == MSGF_DIALOGBOX && pMsg->message == WM_KEYDOWN)
        Record("filter: WM_KEYDOWN " + KeyName(pMsg->wParam));
    else if (nCode == MSGF_DIALOGBOX && pMsg->message == kProbeMessage)
        Record("filter: the posted message");
    // The next hook's answer is returned as it is; a nonzero result would make the dialog manager
    // treat the message as handled.
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// The probe is posted to the dialog like any message, yet only the key-down may show a "filter:"
// line.
TEST_F(ModalLoopTest, RunsTheMessageFiltersForInputOnly)
{
    KeysDialog dlg;
    HWND hDlg = nullptr;
    HWND hEdit = nullptr;
    // The hook covers this thread alone. Its procedure lies in the same process, so no module
    // handle is needed.
    const HHOOK hFilter = ::SetWindowsHookExA(WH_MSGFILTER, RecordDialogFilter, nullptr,
                                              ::GetCurrentThreadId());
    // Stops here if the hook is missing, since the record would then lack its lines for the wrong
    // reason.
    ASSERT_NE(hFilter, nullptr);
    UiScript script(UiScript::ActionLog::On);
    WaitForDialog(script, "Keys test", hDlg);
    WaitForEdit(script, hDlg, hEdit)
        .Do("a message of the program's own to the dialog",
            [&] { ::PostMessageA(hDlg, kProbeMessage, 0, 0); })
        .Do("A to the edit", [&] { PostKeyDown(hEdit, 'A'); })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    RunModal(dlg, script);
    ::UnhookWindowsHookEx(hFilter);

    // The filter's line comes before the edit's because the dialog manager sees the key before it
    // is dispatched. No line follows the step that posts the probe.
    EXPECT_SEQUENCE((std::vector<std::string>{"> a message of the program's own to the dialog",
                                              "> A to the edit", "filter: WM_KEYDOWN A",
                                              "edit: WM_KEYDOWN A", "> end"}),
                    Recorded());
}

// One key and what it should bring about: the result of DoModal and the complete record, including
// the script's own "> " lines.
struct EndingKeyCase
{
    const char* name;
    UINT vk;
    bool bKeptByPreTranslate;
    INT_PTR nExpectedResult;
    std::vector<std::string> expected;
};

// None of the expected records has an "edit: WM_KEYDOWN" line: Esc and Enter are either kept by
// PreTranslateMessage or used by the dialog manager, so the edit does not see them.
TEST_F(ModalLoopTest, EndsWithTheResultOfTheDialogManagersKeys)
{
    const EndingKeyCase cases[] = {
        {"Esc",
         VK_ESCAPE,
         false,
         IDCANCEL,
         {"> the key to the edit", "PreTranslateMessage: Esc for the edit"}},
        {"Enter",
         VK_RETURN,
         false,
         IDOK,
         {"> the key to the edit", "PreTranslateMessage: Enter for the edit"}},
        // Kept by the dialog's filter, as the program's main dialog keeps
        // Esc: the dialog goes on until it gets IDOK.
        {"Esc kept",
         VK_ESCAPE,
         true,
         IDOK,
         {"> the key to the edit", "PreTranslateMessage: Esc for the edit", "> IDOK"}},
    };
    for (const EndingKeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record would otherwise still hold the lines of the case before, and the comparison
        // covers the whole of it.
        ClearRecord();
        KeysDialog dlg;
        dlg.m_bRecordPreTranslate = true;
        // In the other cases the set stays empty, and the key goes on to the dialog manager.
        if (c.bKeptByPreTranslate)
            dlg.m_consumedKeys = {c.vk};
        HWND hDlg = nullptr;
        UiScript script(UiScript::ActionLog::On);
        WaitForDialog(script, "Keys test", hDlg)
            .Do("the key to the edit",
                [&] { PostKeyDown(::GetDlgItem(hDlg, IDC_TEST_EDIT), c.vk); });
        // A kept key does not end the dialog, so this case needs a step of its own to do so. In
        // the others the key is the last step, and a further one would find no dialog to act on.
        if (c.bKeptByPreTranslate)
            script.Do("IDOK", [&] { PostCommand(hDlg, IDOK); });
        const INT_PTR nResult = RunModal(dlg, script);
        EXPECT_EQ(c.nExpectedResult, nResult);
        EXPECT_SEQUENCE(c.expected, Recorded());
    }
}

// The main window keeps Esc, as the program's main dialog does; a dialog
// opened over it still gets Esc first and ends on it.
class EscKeepingMainDialog : public KeysDialog
{
public:
    // Recording of PreTranslateMessage stays off here, so the Esc that this dialog keeps leaves no
    // line of its own.
    EscKeepingMainDialog() : KeysDialog(IDD_TEST_OFFSET) { m_consumedKeys = {VK_ESCAPE}; }

    // Runs a second modal loop inside the command handler, which returns after the nested dialog
    // has ended. The nested object keeps no keys, so Esc ends it with IDCANCEL, recorded as 2.
    void OnOpenNested()
    {
        KeysDialog nested(IDD_TEST_NESTED);
        nested.m_bRecordPreTranslate = true;
        Record("nested DoModal gave " + std::to_string(nested.DoModal()));
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EscKeepingMainDialog, KeysDialog)
    ON_COMMAND(ID_TEST_OPEN_NESTED, &EscKeepingMainDialog::OnOpenNested)
END_MESSAGE_MAP()

TEST_F(ModalLoopTest, ADialogOverAMainWindowThatKeepsEscStillEndsOnEsc)
{
    // Esc is posted twice, first to the nested dialog and then to the main one. The first ends its
    // dialog; after the second the main dialog must still be there to take the "end" command.
    EscKeepingMainDialog main;
    HWND hMain = nullptr, hNested = nullptr;
    UiScript script(UiScript::ActionLog::On);
    WaitForDialog(script, "Offset test", hMain, "the main dialog is open");
    // Takes the address of hNested, as the nested window does not exist until the script has run
    // this step.
    OpenNested(script, hMain, "Nested test", &hNested)
        .Do("Esc to its edit",
            [&] { PostKeyDown(::GetDlgItem(hNested, IDC_TEST_EDIT), VK_ESCAPE); })
        .Wait("the nested dialog is gone",
              [] { return FindThreadWindow("Nested test") == nullptr; })
        .Do("Esc to the main dialog's edit",
            [&] { PostKeyDown(::GetDlgItem(hMain, IDC_TEST_EDIT), VK_ESCAPE); })
        .Do("end", [&] { PostCommand(hMain, IDCANCEL); });
    RunAsMainWindow(main, script);
    // Nothing stands between the second Esc and "> end": the main dialog neither closed on the key
    // nor opened anything.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"> open the nested dialog", "> Esc to its edit",
                                  "PreTranslateMessage: Esc for the edit", "nested DoModal gave 2",
                                  "> Esc to the main dialog's edit", "> end"}),
        Recorded());
}

TEST_F(ModalLoopTest, ShowsADialogWhoseTemplateIsNotVisible)
{
    CDialog dlg(IDD_TEST_HIDDEN);
    UiScript script(UiScript::ActionLog::On);
    HWND hDlg = nullptr;
    // The condition also stores the handle it finds, which the next step uses to close the dialog.
    script
        .Wait("the dialog is shown",
              [&] { return (hDlg = FindThreadWindow("Hidden test")) != nullptr; })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    script.Start(3000);
    const INT_PTR nResult = dlg.DoModal();
    // Stopped as soon as DoModal returns, before the outcome is read, so that no later tick acts
    // on the test's local variables.
    script.Stop();

    EXPECT_TRUE(script.Finished()) << script.Outcome();
    EXPECT_EQ(IDCANCEL, nResult);
}

// Ends itself before its modal loop has started, and records whether the window was shown on the
// way.
class EndingInInitDialog : public CDialog
{
public:
    explicit EndingInInitDialog(UINT nIDTemplate) : CDialog(nIDTemplate) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // 77 is none of the standard button results, so it can be told from IDOK, IDCANCEL and the
        // -1 of a failure.
        EndDialog(77);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_SHOWWINDOW comes for hiding too; a nonzero wParam means that the window is being
        // shown.
        if (message == WM_SHOWWINDOW && wParam)
            Record("shown");
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// The result set during initialisation must come through although no command follows. If the loop
// ran regardless, the guard would end it after three seconds and Finished would be false.
TEST_F(ModalLoopTest, EndDialogDuringInitialisationGivesItsResult)
{
    EndingInInitDialog dlg(IDD_TEST_KEYS);
    UiScript guard;  // no steps: it only ends a loop that goes on
    guard.Start(3000);
    EXPECT_EQ(77, dlg.DoModal());
    guard.Stop();
    EXPECT_TRUE(guard.Finished()) << guard.Outcome();
    // The object has to let go of its handle once the window is destroyed.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST_F(ModalLoopTest, ADialogNotVisibleWhenCreatedIsNotShownWhenItEndsInItsInitialisation)
{
    EndingInInitDialog dlg(IDD_TEST_HIDDEN);
    UiScript guard;  // no steps: it only ends a loop that goes on
    guard.Start(3000);
    EXPECT_EQ(77, dlg.DoModal());
    guard.Stop();
    EXPECT_TRUE(guard.Finished()) << guard.Outcome();
    // The hidden template matters here: a visible one may be shown during creation, whereas this
    // window can be shown by nothing but DoModal, which must not do so after EndDialog.
    EXPECT_SEQUENCE((std::vector<std::string>{}), Recorded());
}

// PostNcDestroy is the last call for a window, so its line proves that a window was created and
// has been completely destroyed.
class RecordingDestruction : public CDialog
{
public:
    RecordingDestruction() : CDialog(IDD_TEST_KEYS) {}

protected:
    void PostNcDestroy() override
    {
        Record("PostNcDestroy");
        CDialog::PostNcDestroy();
    }
};

// DestroyWindow bypasses EndDialog, so there is no result to give and DoModal has to notice that
// its window is gone.
TEST_F(ModalLoopTest, ADialogDestroyedFromOutsideEndsItsLoopWithMinusOne)
{
    RecordingDestruction dlg;
    UiScript script(UiScript::ActionLog::On);
    script.Wait("the dialog is open", [] { return FindThreadWindow("Keys test") != nullptr; })
        .Do("destroy the window", [] { ::DestroyWindow(FindThreadWindow("Keys test")); });
    const INT_PTR nResult = RunModal(dlg, script);
    EXPECT_EQ(-1, nResult);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    // One "PostNcDestroy" line and no more: the clean-up after the loop must not destroy the
    // window again.
    EXPECT_SEQUENCE((std::vector<std::string>{"> destroy the window", "PostNcDestroy"}),
                    Recorded());
}

TEST_F(ModalLoopTest, AQuitMessageEndsTheLoopAndStaysForTheLoopsOutside)
{
    ::PostQuitMessage(5);
    RecordingDestruction dlg;
    UiScript guard;  // no steps: it only ends a loop that goes on
    guard.Start(3000);
    // The quit message is already waiting when the dialog opens, so the loop ends on it without a
    // script step.
    EXPECT_EQ(-1, dlg.DoModal());
    guard.Stop();
    EXPECT_TRUE(guard.Finished()) << guard.Outcome();
    int nExitCode = 0;
    // The loop took the message to end itself and must have put it back with its exit code, 5.
    // Taking it out here also keeps it from ending the loops of later tests.
    EXPECT_TRUE(TakeQuitMessage(&nExitCode));
    EXPECT_EQ(5, nExitCode);
    EXPECT_SEQUENCE((std::vector<std::string>{"PostNcDestroy"}), Recorded());
}

TEST_F(ModalLoopTest, TheSameObjectRunsAgain)
{
    KeysDialog dlg;
    // Two different results, so that a value left over from the first run would show in the
    // second.
    for (const INT_PTR nEnd : {IDCANCEL, IDOK})
    {
        SCOPED_TRACE(nEnd);
        // A new script for each run, as the steps of the first have been used up.
        UiScript script(UiScript::ActionLog::On);
        script.Wait("the dialog is open", [] { return FindThreadWindow("Keys test") != nullptr; })
            .Do("end",
                [&] { PostCommand(FindThreadWindow("Keys test"), static_cast<UINT>(nEnd)); });
        EXPECT_EQ(nEnd, RunModal(dlg, script));
        // With the handle cleared, the object can create its next window.
        EXPECT_EQ(nullptr, dlg.m_hWnd);
    }
}

// Covers a template that is not there and one that is there but cannot be turned into a dialog;
// both have to fail without leaving a handle behind.
TEST_F(ModalLoopTest, ATemplateThatCannotBeMadeGivesMinusOne)
{
    for (const UINT nIDTemplate : {IDD_TEST_MISSING, IDD_TEST_BROKEN})
    {
        SCOPED_TRACE(nIDTemplate);
        CDialog dlg(nIDTemplate);
        UiScript guard;  // no steps: it only ends a loop that goes on
        guard.Start(3000);
        EXPECT_EQ(-1, dlg.DoModal());
        guard.Stop();
        EXPECT_TRUE(guard.Finished()) << guard.Outcome();
        EXPECT_EQ(nullptr, dlg.m_hWnd);
    }
}
}  // namespace
