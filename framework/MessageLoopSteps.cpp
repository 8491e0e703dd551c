#include "MessageLoopSteps.h"

#include "Menu.h"
#include "WinApp.h"
#include "Wnd.h"

BOOL AfxPreTranslateMessage(HWND hWndStop, MSG* pMsg)
{
    if (pMsg->hwnd == nullptr)
        return FALSE;
    for (HWND hWnd = pMsg->hwnd; hWnd != nullptr; hWnd = ::GetParent(hWnd))
    {
        if (CWnd* pWnd = CWnd::FromHandlePermanent(hWnd))
        {
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
        if (hWnd == hWndStop)
            break;
    }
    // A window outside the main window (the About box, say) gets its main
    // window's filtering last, as the main window's own controls do.
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && pMsg->hwnd != pMainWnd->m_hWnd &&
        !::IsChild(pMainWnd->m_hWnd, pMsg->hwnd))
    {
        return pMainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

void AfxDeleteTempObjects()
{
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
}
