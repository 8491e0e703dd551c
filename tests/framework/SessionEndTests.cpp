// The end of the session as Windows announces it, sent to a dialog: a
// dialog whose map names the two entries gets the query's answer from its
// handler and the ending flag in its typed argument, and one without them
// (or whose handlers call the framework's) lets the session end and does
// nothing when it does.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ThreadWindows.h"
#include "UiScript.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Says no to the query and records what it was told.
class OwnHandlersDialog : public CDialog
{
public:
    OwnHandlersDialog() : CDialog(IDD_TEST_KEYS) {}

    BOOL OnQueryEndSession()
    {
        Record("OnQueryEndSession");
        return FALSE;
    }
    void OnEndSession(BOOL bEnding) { Record("OnEndSession " + std::to_string(bEnding)); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnHandlersDialog, CDialog)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

// Names the entries and hands both messages on to the framework's
// defaults.
class DefaultHandlersDialog : public CDialog
{
public:
    DefaultHandlersDialog() : CDialog(IDD_TEST_KEYS) {}

    BOOL OnQueryEndSession()
    {
        Record("OnQueryEndSession, then the default");
        return CDialog::OnQueryEndSession();
    }
    void OnEndSession(BOOL bEnding)
    {
        Record("OnEndSession " + std::to_string(bEnding) + ", then the default");
        CDialog::OnEndSession(bEnding);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DefaultHandlersDialog, CDialog)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

class NoHandlersDialog : public CDialog
{
public:
    NoHandlersDialog() : CDialog(IDD_TEST_KEYS) {}
};

using SessionEndTest = FrameworkTest;

// Sends what Windows sends at log-off to the dialog while its modal loop
// runs, the ending flag as given, and records the answers.
std::vector<std::string> SendSessionEnd(CDialog& dlg, WPARAM bEnding)
{
    HWND hDlg = nullptr;
    UiScript script;
    script.Wait("the dialog is open", [&] { return (hDlg = FindThreadWindow("Keys test")); })
        .Do("forget the opening", [] { ClearRecord(); })
        .Do("send WM_QUERYENDSESSION and WM_ENDSESSION",
            [&]
            {
                const LRESULT lQuery = ::SendMessageA(hDlg, WM_QUERYENDSESSION, 0,
                                                      ENDSESSION_LOGOFF);
                Record("WM_QUERYENDSESSION answered " + std::to_string(lQuery));
                const LRESULT lEnd = ::SendMessageA(hDlg, WM_ENDSESSION, bEnding,
                                                    ENDSESSION_LOGOFF);
                Record("WM_ENDSESSION answered " + std::to_string(lEnd));
                Record("still open: " + YesNo(::IsWindow(hDlg) != FALSE));
            })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    script.Start();
    dlg.DoModal();
    script.Stop();
    EXPECT_TRUE(script.Finished()) << script.Outcome();
    return Recorded();
}

TEST_F(SessionEndTest, TheDialogsOwnHandlersAnswerAndGetTheEndingFlag)
{
    OwnHandlersDialog dlg;
    // Any nonzero wParam is TRUE to the handler.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"OnQueryEndSession", "WM_QUERYENDSESSION answered 0",
                                  "OnEndSession 1", "WM_ENDSESSION answered 0", "still open: yes"}),
        SendSessionEnd(dlg, 2));
    OwnHandlersDialog cancelled;
    ClearRecord();
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"OnQueryEndSession", "WM_QUERYENDSESSION answered 0",
                                  "OnEndSession 0", "WM_ENDSESSION answered 0", "still open: yes"}),
        SendSessionEnd(cancelled, FALSE));
}

TEST_F(SessionEndTest, WithoutHandlersOrWithTheFrameworksTheSessionMayEnd)
{
    NoHandlersDialog dlg;
    EXPECT_SEQUENCE((std::vector<std::string>{"WM_QUERYENDSESSION answered 1",
                                              "WM_ENDSESSION answered 0", "still open: yes"}),
                    SendSessionEnd(dlg, TRUE));
    DefaultHandlersDialog withDefaults;
    ClearRecord();
    EXPECT_SEQUENCE((std::vector<std::string>{"OnQueryEndSession, then the default",
                                              "WM_QUERYENDSESSION answered 1",
                                              "OnEndSession 1, then the default",
                                              "WM_ENDSESSION answered 0", "still open: yes"}),
                    SendSessionEnd(withDefaults, TRUE));
}
}  // namespace
