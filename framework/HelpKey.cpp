/*
 * Turns a plain F1 press into the ID_HELP command. Dialogs ask AfxIsHelpKey directly, while a
 * message filter hook on the calling thread catches the key inside loops the system runs.
 */
#include "HelpKey.h"

#include "WinApp.h"
#include "Wnd.h"

namespace
{
HHOOK helpKeyFilter = nullptr;

bool IsKeyHeld(int nVirtKey)
{
    // GetKeyState sets the high bit while the key is down, making the SHORT negative; the toggle
    // bit does not count.
    return ::GetKeyState(nVirtKey) < 0;
}

LRESULT CALLBACK HelpKeyFilterProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == MSGF_DIALOGBOX || nCode == MSGF_MESSAGEBOX)
    {
        if (AfxIsHelpKey(reinterpret_cast<const MSG*>(lParam)))
        {
            AfxRaiseHelpCommand();
            return TRUE;  // consumed: the box does not see the key
        }
    }
    return ::CallNextHookEx(helpKeyFilter, nCode, wParam, lParam);
}
}  // namespace

BOOL AfxIsHelpKey(const MSG* pMsg)
{
    return pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1 && !IsKeyHeld(VK_SHIFT) &&
           !IsKeyHeld(VK_CONTROL) && !IsKeyHeld(VK_MENU);
}

void AfxRaiseHelpCommand()
{
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr)
        pMainWnd->SendMessage(WM_COMMAND, ID_HELP, 0);
    else if (CWinApp* pApp = AfxGetApp())
        pApp->OnCmdMsg(ID_HELP, CN_COMMAND);
}

void AfxInstallHelpKeyFilter()
{
    // A second call keeps the existing hook, so one removal is enough.
    if (helpKeyFilter == nullptr)
        helpKeyFilter = ::SetWindowsHookExA(WH_MSGFILTER, HelpKeyFilterProc, nullptr,
                                            ::GetCurrentThreadId());
}

void AfxRemoveHelpKeyFilter()
{
    if (helpKeyFilter != nullptr)
    {
        ::UnhookWindowsHookEx(helpKeyFilter);
        // Null again, so a later install can set a new hook.
        helpKeyFilter = nullptr;
    }
}
