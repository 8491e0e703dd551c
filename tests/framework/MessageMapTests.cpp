// Message maps: the entries of a derived dialog's map come first, the base
// maps' entries still run for what it lacks, commands no dialog handles go
// on to the application, and each kind of entry gets its typed arguments
// and gives its result.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

namespace
{
// Gives each kind of map entry a handler that leaves a line in the record, so that a test can tell
// from the prefix "base:" or "derived:" which map was used.
class BaseMapDialog : public CDialog
{
public:
    BaseMapDialog() : CDialog(IDD_TEST_KEYS) {}

    // A predefined cursor is shared by the system and needs no freeing. It is kept in a member so
    // that the test can compare it with the answer to WM_QUERYDRAGICON.
    HCURSOR m_hDragCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32515));  // IDC_CROSS

    void OnBaseButton() { Record("base: button clicked"); }
    void OnBaseCommand() { Record("base: ID_TEST_BASE_COMMAND"); }
    void OnTimer(UINT nIDEvent)
    {
        Record("base: OnTimer " + std::to_string(nIDEvent));
        // A window timer repeats until it is killed; without this, further ticks would add more
        // "OnTimer" lines to the record.
        KillTimer(nIDEvent);
    }
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        // The command is recorded without being passed to the base class, so it has no effect on
        // the window.
        Record("base: OnSysCommand " + Hex(nID) + " " + Hex(static_cast<ULONG_PTR>(lParam)));
    }
    HCURSOR OnQueryDragIcon()
    {
        Record("base: OnQueryDragIcon");
        return m_hDragCursor;
    }
    void OnPaint()
    {
        {
            // The inner block ends the painting before the update region is tested. BeginPaint,
            // behind CPaintDC, is what validates the region, and rcPaint holds the rectangle that
            // was invalid.
            CPaintDC dc(this);
            Record("base: OnPaint " + RectText(dc.m_ps.rcPaint));
        }
        // A region left invalid would bring WM_PAINT again and again, ahead
        // of every timer, and the test would never get further.
        if (::GetUpdateRect(m_hWnd, nullptr, FALSE))
        {
            // Recorded just when the region is still invalid, so that the fault shows up as an
            // extra line in the compared sequence; validating it afterwards lets the test go on.
            Record("base: the update region is left");
            ::ValidateRect(m_hWnd, nullptr);
        }
    }

    DECLARE_MESSAGE_MAP()
};

// The second argument links this map to CDialog's, where the search continues for what is not
// listed here, such as IDCANCEL.
BEGIN_MESSAGE_MAP(BaseMapDialog, CDialog)
    ON_BN_CLICKED(IDC_TEST_BUTTON, &BaseMapDialog::OnBaseButton)
    ON_COMMAND(ID_TEST_BASE_COMMAND, &BaseMapDialog::OnBaseCommand)
    ON_WM_TIMER()
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYDRAGICON()
    ON_WM_PAINT()
END_MESSAGE_MAP()

class DerivedMapDialog : public BaseMapDialog
{
public:
    void OnDerivedButton() { Record("derived: button clicked"); }
    void OnDerivedCommand() { Record("derived: ID_TEST_DERIVED_COMMAND"); }
    void OnOwnHelp() { Record("derived: ID_HELP"); }

    DECLARE_MESSAGE_MAP()
};

// The button is listed here and in the base map. The search ends at the first match, so a click
// runs OnDerivedButton and leaves OnBaseButton out. In the same way ID_HELP ends here instead of
// going on to the application.
BEGIN_MESSAGE_MAP(DerivedMapDialog, BaseMapDialog)
    ON_BN_CLICKED(IDC_TEST_BUTTON, &DerivedMapDialog::OnDerivedButton)
    ON_COMMAND(ID_TEST_DERIVED_COMMAND, &DerivedMapDialog::OnDerivedCommand)
    ON_COMMAND(ID_HELP, &DerivedMapDialog::OnOwnHelp)
END_MESSAGE_MAP()

using MessageMapTest = FrameworkTest;

TEST_F(MessageMapTest, CommandsGoThroughTheMapChainAndOnToTheApplication)
{
    DerivedMapDialog dlg;
    // Filled in by the script once the dialog is open, which is why the steps capture it by
    // reference: it is still null while they are being put together.
    HWND hDlg = nullptr;
    UiScript script(UiScript::ActionLog::On);
    WaitUntilPainted(script, "Keys test", hDlg)
        .Do("click the button both maps handle", [&] { ClickButton(hDlg, IDC_TEST_BUTTON); })
        .Do("the base map's command", [&] { PostCommand(hDlg, ID_TEST_BASE_COMMAND); })
        .Do("the derived map's command", [&] { PostCommand(hDlg, ID_TEST_DERIVED_COMMAND); })
        .Do("ID_HELP, which the dialog maps itself", [&] { PostCommand(hDlg, ID_HELP); })
        .Do("a command only the application maps", [&] { PostCommand(hDlg, ID_TEST_APP_COMMAND); })
        .Do("an edit notification with that identifier",
            [&] {
                // The identifier is one the application maps as a command, but the notification
                // code is EN_CHANGE instead of 0. The handler must not run, so this step has no
                // line after it in the expected record.
                PostNotification(hDlg, ::GetDlgItem(hDlg, IDC_TEST_EDIT), ID_TEST_APP_COMMAND,
                                 EN_CHANGE);
            })
        .Do("a command in the system range that the application maps",
            [&] { PostCommand(hDlg, ID_TEST_APP_HIGH_COMMAND); })
        .Do("a command nobody maps", [&] { PostCommand(hDlg, 0x8199); })
        .Do("IDCANCEL, from CDialog's map", [&] { PostCommand(hDlg, IDCANCEL); });
    const INT_PTR nResult = RunModal(dlg, script);
    EXPECT_EQ(IDCANCEL, nResult);
    // A step followed directly by the next "> " line is a check in itself: the edit notification,
    // the mapped command in the system range and the unmapped 0x8199 must all leave no trace.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{
            "> click the button both maps handle", "derived: button clicked",
            "> the base map's command", "base: ID_TEST_BASE_COMMAND", "> the derived map's command",
            "derived: ID_TEST_DERIVED_COMMAND", "> ID_HELP, which the dialog maps itself",
            "derived: ID_HELP", "> a command only the application maps", "app: ID_TEST_APP_COMMAND",
            "> an edit notification with that identifier",
            "> a command in the system range that the application maps", "> a command nobody maps",
            "> IDCANCEL, from CDialog's map"}),
        Recorded());
}

TEST_F(MessageMapTest, TypedEntriesGetTheirArgumentsAndGiveTheirResults)
{
    DerivedMapDialog dlg;
    HWND hDlg = nullptr;
    // The same numbers come back as "base: OnPaint 12,62-90,84", which shows that the handler gets
    // just the invalidated part and not the whole client area.
    const RECT rcInvalid = {12, 62, 90, 84};  // below the controls
    UiScript script(UiScript::ActionLog::On);
    WaitUntilPainted(script, "Keys test", hDlg)
        .Do("start window timer 42", [&] { ::SetTimer(hDlg, 42, 1, nullptr); })
        .Wait("the timer fired", [] { return WasRecorded("base: OnTimer 42"); })
        .Do("post WM_SYSCOMMAND 0x120 0x340012",
            [&] { ::PostMessageA(hDlg, WM_SYSCOMMAND, 0x120, 0x340012); })
        .Do("send WM_QUERYDRAGICON",
            [&]
            {
                // Sending within the thread calls the window procedure directly, so the handler's
                // line is recorded before the answer is compared. Posting would give no result to
                // compare.
                const LRESULT lResult = ::SendMessageA(hDlg, WM_QUERYDRAGICON, 0, 0);
                Record("answered with the handler's cursor: " +
                       YesNo(lResult == reinterpret_cast<LRESULT>(dlg.m_hDragCursor)));
            })
        .Do("invalidate part of the dialog and update it",
            [&]
            {
                ::InvalidateRect(hDlg, &rcInvalid, FALSE);
                ::UpdateWindow(hDlg);
                // UpdateWindow sends WM_PAINT without going through the queue, so OnPaint has
                // returned by now and nothing may be left to paint.
                Record("update region left: " + YesNo(::GetUpdateRect(hDlg, nullptr, FALSE)));
            })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    RunModal(dlg, script);
    // Both arguments of WM_SYSCOMMAND have to arrive unchanged: 0x120 as the command and 0x340012
    // as the whole lParam. A second "OnTimer 42" or a line about a left update region would break
    // the sequence.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{
            "> start window timer 42", "base: OnTimer 42", "> post WM_SYSCOMMAND 0x120 0x340012",
            "base: OnSysCommand 0x120 0x340012", "> send WM_QUERYDRAGICON", "base: OnQueryDragIcon",
            "answered with the handler's cursor: yes",
            "> invalidate part of the dialog and update it", "base: OnPaint 12,62-90,84",
            "update region left: no", "> end"}),
        Recorded());
}
}  // namespace
