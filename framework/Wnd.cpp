/*
 * Ties window handles to CWnd objects and carries window messages to their handlers.
 * BindCreatedWindow enters a window in the thread's map and puts WndProc in front of its old
 * procedure. From there a message passes through CallWindowProc, WindowProc and OnWndMsg, and
 * whatever no handler takes ends in DefWindowProc. WM_NCDESTROY undoes the binding. The maps and
 * the current message belong to the calling thread, so a lookup made on another thread does not
 * find the window.
 */
#include "Wnd.h"

#include "WinApp.h"

#include "ExceptionReport.h"

#include "ThreadState.h"

#include <map>
#include <memory>

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    // A main window whose object goes first must not be left to the thread:
    // the entry routine would destroy it after InitInstance.
    if (CWinThread* pThread = AfxGetThread(); pThread != nullptr && pThread->m_pMainWnd == this)
        pThread->m_pMainWnd = nullptr;
    // A temporary wrapper is not in the map of bound windows, so this test keeps its deletion from
    // destroying a window it does not own.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this)
    {
        HWND hWnd = m_hWnd;
        // Unbinding comes first because DestroyWindow sends messages before it returns. The
        // derived part of the object is already gone here, so those messages must reach the
        // window's former procedure instead; PostNcDestroy is therefore not called on this path.
        Unbind();
        ::DestroyWindow(hWnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    // One user-interface thread: the map belongs to it.
    const auto& boundWindows = AfxGetThreadState().boundWindows;
    auto it = boundWindows.find(hWnd);
    return it == boundWindows.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    if (CWnd* pWnd = FromHandlePermanent(hWnd))
        return pWnd;
    // The lookup inserts an empty entry for a new handle, and the reference lets the wrapper be
    // stored without a second search. Later calls return the same wrapper until DeleteTempMap.
    auto& pTemp = AfxGetThreadState().tempWindows[hWnd];
    if (!pTemp)
    {
        pTemp.reset(new CWnd);
        pTemp->m_hWnd = hWnd;
    }
    return pTemp.get();
}

void CWnd::DeleteTempMap()
{
    AfxGetThreadState().tempWindows.clear();
}

void AFX_TEMP_WND_DELETE::operator()(CWnd* pWnd) const
{
    // Neither destroyed nor looked for while it goes.
    pWnd->m_hWnd = nullptr;
    delete pWnd;
}

void CWnd::BindCreatedWindow(HWND hWnd)
{
    m_hWnd = hWnd;
    // The map entry must exist before the procedure is replaced: WndProc finds the object only
    // through it and would otherwise bypass the handlers.
    AfxGetThreadState().boundWindows[hWnd] = this;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
}

void CWnd::Unbind()
{
    if (m_hWnd == nullptr)
        return;
    if (m_pfnSuper != nullptr && ::IsWindow(m_hWnd))
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // The system can reuse handle values, so an entry left behind could send a new window's
    // messages to this object.
    AfxGetThreadState().boundWindows.erase(m_hWnd);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
}

LRESULT CALLBACK CWnd::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    LRESULT lResult = pWnd->CallWindowProc(hWnd, message, wParam, lParam, 0);
    if (message == WM_NCDESTROY)
    {
        // The window is gone: unbind it, and when it was the main window,
        // say so to the thread and ask its message loop to end.
        pWnd->Unbind();
        CWinThread* pThread = AfxGetThread();
        if (pThread != nullptr && pThread->m_pMainWnd == pWnd)
        {
            pThread->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        // Nothing touches the object after this call, so an override may delete it. The result was
        // saved earlier for that reason.
        pWnd->PostNcDestroy();
    }
    return lResult;
}

LRESULT CWnd::CallWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                             LRESULT lResultOnException)
{
    MSG& currentMessage = AfxGetThreadState().currentMessage;
    // Handlers nest: one that calls SendMessage on a bound window of this thread re-enters here
    // and overwrites the current message. The saved copy lets the outer handler still call Default
    // with its own parameters afterwards.
    const MSG previous = currentMessage;
    currentMessage = MSG{};
    currentMessage.hwnd = hWnd;
    currentMessage.message = message;
    currentMessage.wParam = wParam;
    currentMessage.lParam = lParam;
    LRESULT lResult;
    try
    {
        lResult = WindowProc(message, wParam, lParam);
    }
    catch (...)
    {
        // No exception may unwind through the system's code that called us.
        // The handler did not finish; its resources were released on the
        // way here.
        AfxReportCaughtException(std::current_exception(), "a window's handler", message);
        lResult = lResultOnException;
    }
    currentMessage = previous;
    return lResult;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND)
    {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), message, 0, 0);
    if (pEntry == nullptr)
        return FALSE;
    pEntry->pfnInvoke(this, wParam, lParam, pResult);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the identifier. An accelerator for command 3 arrives as wParam 0x00010003
    // with lParam 0, giving nID 3 and CN_COMMAND; the 1 in the high word is ignored.
    UINT nID = LOWORD(wParam);
    // Menus and accelerators send no control handle; their code is a command.
    int nCode = lParam == 0 ? CN_COMMAND : HIWORD(wParam);
    return OnCmdMsg(nID, nCode);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != nullptr)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Meaningful only inside a handler of this same window, since the message comes from the
    // thread's state while the handle comes from this object.
    const MSG& currentMessage = AfxGetThreadState().currentMessage;
    return DefWindowProc(currentMessage.message, currentMessage.wParam, currentMessage.lParam);
}

BOOL CWnd::OnQueryEndSession()
{
    return Default() != 0 ? TRUE : FALSE;
}

void CWnd::OnEndSession(BOOL)
{
    Default();
}

void CWnd::PostNcDestroy()
{
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    // A control without a bound object yields a temporary wrapper, so the pointer must not be kept
    // beyond the current message.
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    if (lpszCaption == nullptr)
        lpszCaption = AfxGetAppName();
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // For a bound window, WM_NCDESTROY is handled before this returns, so m_hWnd is already null
    // and PostNcDestroy has run.
    return ::DestroyWindow(m_hWnd);
}
