// CWnd's handles: FromHandle gives the bound object, or a temporary wrapper
// that owns nothing and lives until the outermost modal loop next waits
// (not while a nested loop runs); the dialog's data exchange runs on
// initialisation and on OK, not on Cancel.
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
class WrapperDialog : public CDialog
{
public:
    WrapperDialog() : CDialog(IDD_TEST_OFFSET) {}

    // Takes a wrapper of the edit, runs a nested dialog, and uses the
    // wrapper again: the nested loop must not have freed it.
    void OnOpenNested()
    {
        HWND hEdit = ::GetDlgItem(m_hWnd, IDC_TEST_EDIT);
        CWnd* pEdit = GetDlgItem(IDC_TEST_EDIT);
        Record("wrapper of the edit: " + YesNo(pEdit != nullptr && pEdit->m_hWnd == hEdit) +
               ", temporary: " + YesNo(CWnd::FromHandlePermanent(hEdit) == nullptr) +
               ", the same again: " + YesNo(CWnd::FromHandle(hEdit) == pEdit));
        Record("the dialog's own object: " + YesNo(CWnd::FromHandle(m_hWnd) == this));
        CDialog nested(IDD_TEST_NESTED);
        nested.DoModal();
        Record(
            "after the nested loop, the same wrapper: " + YesNo(CWnd::FromHandle(hEdit) == pEdit) +
            ", still the edit's: " + YesNo(pEdit->m_hWnd == hEdit));
        SetDlgItemText(IDC_TEST_EDIT, "set through the dialog");
        m_hEdit = hEdit;
    }

    HWND m_hEdit = nullptr;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WrapperDialog, CDialog)
    ON_COMMAND(ID_TEST_OPEN_NESTED, &WrapperDialog::OnOpenNested)
END_MESSAGE_MAP()

using WindowTest = FrameworkTest;

TEST_F(WindowTest, NoWindowGivesNoObject)
{
    EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(nullptr));
}

TEST_F(WindowTest, ATemporaryWrapperLivesThroughANestedLoopAndOwnsNothing)
{
    WrapperDialog dlg;
    HWND hDlg = nullptr;
    UiScript script(UiScript::ActionLog::On);
    WaitForDialog(script, "Offset test", hDlg);
    OpenNested(script, hDlg);
    CloseNested(script)
        // The outer loop has waited since, and freed the wrapper.
        .Do("look at the edit",
            [&]
            {
                Record("the edit is still there: " + YesNo(::IsWindow(dlg.m_hEdit)) +
                       ", holding \"" + WindowText(dlg.m_hEdit) + "\"");
            })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    RunModal(dlg, script);
    EXPECT_SEQUENCE(
        (std::vector<std::string>{
            "> open the nested dialog",
            "wrapper of the edit: yes, temporary: yes, the same again: yes",
            "the dialog's own object: yes", "> close the nested dialog",
            "after the nested loop, the same wrapper: yes, still the edit's: yes",
            "> look at the edit",
            "the edit is still there: yes, holding \"set through the dialog\"", "> end"}),
        Recorded());
}

class ExchangingDialog : public CDialog
{
public:
    ExchangingDialog() : CDialog(IDD_TEST_KEYS) {}

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        Record(std::string("DoDataExchange: ") +
               (pDX->m_bSaveAndValidate ? "controls to members" : "members to controls") +
               ", of this dialog: " + YesNo(pDX->m_pDlgWnd == this));
    }
};

TEST_F(WindowTest, DataIsExchangedOnInitialisationAndOnOkOnly)
{
    for (const UINT nEnd : {IDOK, IDCANCEL})
    {
        SCOPED_TRACE(nEnd);
        ClearRecord();
        ExchangingDialog dlg;
        UiScript script(UiScript::ActionLog::On);
        script.Wait("the dialog is open", [] { return FindThreadWindow("Keys test") != nullptr; })
            .Do("end", [&] { PostCommand(FindThreadWindow("Keys test"), nEnd); });
        EXPECT_EQ(static_cast<INT_PTR>(nEnd), RunModal(dlg, script));
        std::vector<std::string> expected = {
            "DoDataExchange: members to controls, of this dialog: yes", "> end"};
        if (nEnd == IDOK)
            expected.push_back("DoDataExchange: controls to members, of this dialog: yes");
        EXPECT_SEQUENCE(expected, Recorded());
    }
}
}  // namespace
