// CWinApp::OnHelp, the standard Help handler.
#include "Dialog.h"
#include "HelpTopics.h"
#include "WinApp.h"

namespace
{
// The dialog a window belongs to: its own top-level window, or for a message
// box, the dialog that owns it.
CDialog* DialogOf(HWND hWnd)
{
    for (HWND hTop = hWnd ? ::GetAncestor(hWnd, GA_ROOT) : nullptr; hTop != nullptr;
         hTop = ::GetWindow(hTop, GW_OWNER))
    {
        if (CDialog* pDialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hTop)))
            return pDialog;
    }
    return nullptr;
}

const AFX_HELP_TOPIC* FindTopic(const AFX_HELP_TOPIC* pTopics, UINT nIDHelp)
{
    const AFX_HELP_TOPIC* pFallback = nullptr;
    for (const AFX_HELP_TOPIC* pTopic = pTopics; pTopic != nullptr && pTopic->pszText != nullptr;
         ++pTopic)
    {
        if (pTopic->nIDHelp == nIDHelp)
            return pTopic;
        if (pTopic->nIDHelp == 0)
            pFallback = pTopic;
    }
    return pFallback;
}

// Set while the help box is up, on every way out of it: F1 in the help box
// itself shows nothing more.
bool helpBoxShowing = false;

class HelpBoxShowing
{
public:
    HelpBoxShowing() { helpBoxShowing = true; }
    ~HelpBoxShowing() { helpBoxShowing = false; }
    HelpBoxShowing(const HelpBoxShowing&) = delete;
    HelpBoxShowing& operator=(const HelpBoxShowing&) = delete;
};
}  // namespace

void CWinApp::OnHelp()
{
    if (helpBoxShowing)
        return;

    HWND hWndFocus = ::GetFocus();
    HWND hWndOwner = hWndFocus ? ::GetAncestor(hWndFocus, GA_ROOT) : ::GetActiveWindow();
    CDialog* pDialog = DialogOf(hWndOwner);
    const AFX_HELP_TOPIC* pTopic = FindTopic(m_pHelpTopics, pDialog ? pDialog->m_nIDHelp : 0);
    if (pTopic == nullptr)
        return;

    const HelpBoxShowing showing;
    ::MessageBoxA(hWndOwner, pTopic->pszText, pTopic->pszTitle, MB_OK | MB_ICONINFORMATION);
}
