/*
 * Sees key-downs before the base class translates them, records them on request and swallows those
 * in m_consumedKeys.
 */
#include "KeysDialog.h"

#include "CallLog.h"
#include "WindowSpy.h"

BOOL KeysDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN)
    {
        if (m_bRecordPreTranslate)
            Record("PreTranslateMessage: " + KeyName(pMsg->wParam) + " for " + NameOf(pMsg->hwnd));
        // TRUE reports the message as handled, so the control does not get it. Recording comes
        // first, so a kept key still shows in the record.
        if (m_consumedKeys.count(pMsg->wParam) != 0)
            return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

std::string KeysDialog::NameOf(HWND hWnd) const
{
    if (hWnd == m_hWnd)
        return "the dialog";
    if (hWnd == ::GetDlgItem(m_hWnd, IDC_TEST_EDIT))
        return "the edit";
    if (hWnd == ::GetDlgItem(m_hWnd, IDC_TEST_BUTTON))
        return "the button";
    return "another window";
}

BOOL KeysDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The edit exists by now, since the dialog's controls are created before WM_INITDIALOG
    // arrives.
    SpyOnMessages(::GetDlgItem(m_hWnd, IDC_TEST_EDIT), "edit", kSpyKeyDowns);
    return TRUE;
}
