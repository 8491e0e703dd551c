#include "Dialog.h"

#include "ExceptionReport.h"
#include "HelpKey.h"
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

// The owner takes no input while the dialog runs; enabled again on every
// way out, if it was enabled before.
class OwnerDisabled
{
public:
    explicit OwnerDisabled(HWND hWndOwner)
        : m_hWndOwner(hWndOwner != nullptr && ::IsWindowEnabled(hWndOwner) ? hWndOwner : nullptr)
    {
        if (m_hWndOwner != nullptr)
            ::EnableWindow(m_hWndOwner, FALSE);
    }
    ~OwnerDisabled()
    {
        if (m_hWndOwner != nullptr)
            ::EnableWindow(m_hWndOwner, TRUE);
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    HWND m_hWndOwner;
};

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
    const void* pTemplate = FindTemplate();
    if (pTemplate == nullptr)
        return -1;
    m_bTemplateAtOrigin = TemplateStandsAtOrigin(pTemplate);
    // The common control classes (the progress bar among them) must exist
    // before a template that uses them is created.
    InitCommonControlsOnce();

    const HWND hWndOwner = FindModalOwner();
    HWND hWnd = nullptr;
    const INT_PTR nResult = RunWithOwnerDisabled(pTemplate, hWndOwner, hWnd);
    DestroyModalWindow(hWndOwner, hWnd);
    return nResult;
}

// The owner active again before the window goes, then the window, bound or
// (when its initialisation failed to bind it) not.
void CDialog::DestroyModalWindow(HWND hWndOwner, HWND hWnd)
{
    if (hWndOwner != nullptr && m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndOwner);
    if (m_hWnd != nullptr)
        DestroyWindow();
    else if (hWnd != nullptr && ::IsWindow(hWnd))
        ::DestroyWindow(hWnd);
}

const void* CDialog::FindTemplate() const
{
    HINSTANCE hInstance = AfxGetResourceHandle();
    HRSRC hResource = ::FindResourceA(hInstance, MAKEINTRESOURCEA(m_nIDTemplate),
                                      reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL hTemplate = hResource ? ::LoadResource(hInstance, hResource) : nullptr;
    return hTemplate ? ::LockResource(hTemplate) : nullptr;
}

// The parent given, or else the application's main window (not the dialog
// itself), as its top-level window.
HWND CDialog::FindModalOwner() const
{
    HWND hWndOwner = nullptr;
    if (m_pParentWnd != nullptr)
        hWndOwner = m_pParentWnd->m_hWnd;
    else if (CWnd* pMainWnd = AfxGetMainWnd(); pMainWnd != nullptr && pMainWnd != this)
        hWndOwner = pMainWnd->m_hWnd;
    return hWndOwner != nullptr ? ::GetAncestor(hWndOwner, GA_ROOT) : nullptr;
}

// Creates the window with its owner disabled, shows it, runs the modal loop
// and hides it; the end code, or -1 when no window was made and bound.
INT_PTR CDialog::RunWithOwnerDisabled(const void* pTemplate, HWND hWndOwner, HWND& hWnd)
{
    const OwnerDisabled ownerDisabled(hWndOwner);
    m_bContinueModal = true;
    m_nModalResult = -1;
    hWnd = ::CreateDialogIndirectParamA(AfxGetResourceHandle(),
                                        static_cast<LPCDLGTEMPLATEA>(pTemplate), hWndOwner,
                                        &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (hWnd == nullptr || m_hWnd != hWnd)
        return -1;
    // A template without WS_VISIBLE (the About box's) is shown once it is
    // initialised and placed, as the system's own modal dialogs are; not
    // when its initialisation already ended it.
    if (m_bContinueModal && !::IsWindowVisible(m_hWnd))
    {
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        ::UpdateWindow(m_hWnd);
    }
    const INT_PTR nResult = RunModalLoop();
    // Hidden, then the owner enabled and made active again, all before the
    // window goes, so that activation returns to the owner and not
    // elsewhere.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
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
        AfxReportCaughtException(std::current_exception(), "OnInitDialog", WM_INITDIALOG);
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
    HMONITOR hMonitor = ::MonitorFromWindow(hWndOwner ? hWndOwner : m_hWnd,
                                            MONITOR_DEFAULTTOPRIMARY);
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
    // to run for, and sees it once the handler that destroyed it returns.
    m_bContinueModal = false;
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
