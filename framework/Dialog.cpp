#include "Dialog.h"

#include "HelpKey.h"
#include "ModalLoop.h"
#include "ThreadState.h"
#include "WinApp.h"

#include <commctrl.h>

namespace
{
// The template's position, from either template form.
bool TemplateStandsAtOrigin(const void* pTemplate)
{
    const WORD* pWords = static_cast<const WORD*>(pTemplate);
    const BYTE* pBytes = static_cast<const BYTE*>(pTemplate);
    const short* pPosition;
    if (pWords[0] == 1 && pWords[1] == 0xFFFF)
        pPosition = reinterpret_cast<const short*>(pBytes + 18);  // DLGTEMPLATEEX: x at 18
    else
        pPosition = reinterpret_cast<const short*>(pBytes + 10);  // DLGTEMPLATE: x at 10
    return pPosition[0] == 0 && pPosition[1] == 0;
}

bool IsSameOrDescendant(HWND hWndAncestor, HWND hWnd)
{
    return hWnd == hWndAncestor || ::IsChild(hWndAncestor, hWnd);
}

bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

void InitCommonControlsOnce()
{
    static bool bDone = false;
    if (bDone)
        return;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    bDone = ::InitCommonControlsEx(&icc) != FALSE;
}
}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    HINSTANCE hInstance = AfxGetResourceHandle();
    HRSRC hResource = ::FindResourceA(hInstance, MAKEINTRESOURCEA(m_nIDTemplate),
                                      reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL hTemplate = hResource ? ::LoadResource(hInstance, hResource) : nullptr;
    const void* pTemplate = hTemplate ? ::LockResource(hTemplate) : nullptr;
    if (pTemplate == nullptr)
        return -1;
    m_bTemplateAtOrigin = TemplateStandsAtOrigin(pTemplate);

    // The common control classes (the progress bar among them) must exist
    // before a template that uses them is created.
    InitCommonControlsOnce();

    HWND hWndOwner = nullptr;
    if (m_pParentWnd != nullptr)
        hWndOwner = m_pParentWnd->m_hWnd;
    else if (CWnd* pMainWnd = AfxGetMainWnd(); pMainWnd != nullptr && pMainWnd != this)
        hWndOwner = pMainWnd->m_hWnd;
    if (hWndOwner != nullptr)
        hWndOwner = ::GetAncestor(hWndOwner, GA_ROOT);

    bool bEnableOwner = false;
    if (hWndOwner != nullptr && ::IsWindowEnabled(hWndOwner))
    {
        ::EnableWindow(hWndOwner, FALSE);
        bEnableOwner = true;
    }

    m_bContinueModal = true;
    m_nModalResult = -1;
    HWND hWnd = ::CreateDialogIndirectParamA(hInstance, static_cast<LPCDLGTEMPLATEA>(pTemplate),
                                             hWndOwner, &CDialog::DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    INT_PTR nResult = -1;
    if (hWnd != nullptr && m_hWnd == hWnd)
    {
        // A template without WS_VISIBLE (the About box's) is shown once it is
        // initialised and placed, as the system's own modal dialogs are;
        // not when its initialisation already ended it.
        if (m_bContinueModal && !::IsWindowVisible(m_hWnd))
        {
            ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
            ::UpdateWindow(m_hWnd);
        }
        nResult = RunModalLoop();
        // Hidden, and the owner enabled and active again, before the window
        // goes, so that activation returns to the owner and not elsewhere.
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (bEnableOwner)
        ::EnableWindow(hWndOwner, TRUE);
    if (hWndOwner != nullptr && m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndOwner);
    if (m_hWnd != nullptr)
        DestroyWindow();
    else if (hWnd != nullptr && ::IsWindow(hWnd))
        ::DestroyWindow(hWnd);
    return nResult;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    // Everything but WM_INITDIALOG reaches the object through CWnd::WndProc
    // once the window is bound; before that it is the dialog manager's.
    if (message != WM_INITDIALOG)
        return FALSE;
    CDialog* pDialog = reinterpret_cast<CDialog*>(lParam);
    if (pDialog == nullptr || pDialog->m_hWnd != nullptr)
        return FALSE;
    return pDialog->HandleInitDialog(hWnd);
}

BOOL CDialog::HandleInitDialog(HWND hWnd)
{
    BindCreatedWindow(hWnd);
    RECT rcBefore;
    ::GetWindowRect(hWnd, &rcBefore);
    BOOL bResult = FALSE;
    try
    {
        bResult = OnInitDialog();
    }
    catch (...)
    {
        // Must not unwind through the dialog manager.
        bResult = FALSE;
    }
    if (m_hWnd != nullptr)
        CenterOnFirstShow(rcBefore);
    return bResult;
}

void CDialog::CenterOnFirstShow(const RECT& rcBeforeInit)
{
    if (!m_bTemplateAtOrigin || (::GetWindowLongA(m_hWnd, GWL_STYLE) & DS_CENTER))
        return;
    RECT rcWindow;
    ::GetWindowRect(m_hWnd, &rcWindow);
    if (!::EqualRect(&rcWindow, &rcBeforeInit))
        return;  // initialisation placed it itself

    HWND hWndOwner = ::GetWindow(m_hWnd, GW_OWNER);
    HMONITOR hMonitor = ::MonitorFromWindow(hWndOwner ? hWndOwner : m_hWnd, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO monitor = {sizeof(monitor), {}, {}, 0};
    ::GetMonitorInfoA(hMonitor, &monitor);
    const RECT& rcWork = monitor.rcWork;

    RECT rcCenter = rcWork;
    if (hWndOwner != nullptr && ::IsWindowVisible(hWndOwner) && !::IsIconic(hWndOwner))
        ::GetWindowRect(hWndOwner, &rcCenter);

    const int cx = rcWindow.right - rcWindow.left;
    const int cy = rcWindow.bottom - rcWindow.top;
    int x = (rcCenter.left + rcCenter.right) / 2 - cx / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - cy / 2;
    // Keep it on the work area where it fits.
    if (x + cx > rcWork.right)
        x = rcWork.right - cx;
    if (x < rcWork.left)
        x = rcWork.left;
    if (y + cy > rcWork.bottom)
        y = rcWork.bottom - cy;
    if (y < rcWork.top)
        y = rcWork.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CDialog::RunModalLoop()
{
    int& modalLoopDepth = AfxGetThreadState().modalLoopDepth;
    ++modalLoopDepth;
    const bool bOutermost = modalLoopDepth == 1;
    MSG msg;
    while (m_bContinueModal)
    {
        if (bOutermost)
            AfxDeleteTempObjects();
        BOOL bResult = ::GetMessageA(&msg, nullptr, 0, 0);
        if (bResult == -1)
        {
            m_nModalResult = -1;  // the queue itself failed: end rather than spin
            break;
        }
        if (bResult == 0)
        {
            // WM_QUIT ends this loop; the loops outside it must see it too.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_nModalResult = -1;
            break;
        }
        if (AfxPreTranslateMessage(m_hWnd, &msg))
            continue;
        // Only input goes to the dialog manager: for anything else it would
        // do no more than dispatch, after running the thread's message
        // filters (our help-key hook among them), which under Wine costs
        // round trips to the server for every paint and timer message.
        if (m_hWnd != nullptr && IsInputMessage(msg.message) && ::IsDialogMessageA(m_hWnd, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    m_bContinueModal = false;
    --modalLoopDepth;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    if (!m_bContinueModal)
        return;
    m_nModalResult = nResult;
    m_bContinueModal = false;
    // Wakes the loop if it is waiting.
    ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
}


BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (m_hWnd == nullptr || !IsSameOrDescendant(m_hWnd, pMsg->hwnd))
        return FALSE;
    if (AfxIsHelpKey(pMsg))
    {
        SendMessage(WM_COMMAND, ID_HELP, 0);
        return TRUE;
    }
    // The dialog manager's keyboard handling: Tab, arrows, Enter, Esc and
    // mnemonics.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST)
        return ::IsDialogMessageA(m_hWnd, pMsg);
    return FALSE;
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (CWnd::OnCmdMsg(nID, nCode))
        return TRUE;
    // Commands (not control notifications, not system commands) go on to
    // the application's map.
    if (nCode != CN_COMMAND || nID >= 0xF000)
        return FALSE;
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID, nCode);
}

void CDialog::PostNcDestroy()
{
    // Destroyed from outside while its loop runs: the loop has nothing left
    // to run for.
    if (m_bContinueModal)
    {
        m_bContinueModal = false;
        ::PostMessageA(nullptr, WM_NULL, 0, 0);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}
