// A window and the object bound to it.
//
// A window is bound to its object through the creation parameter (for a
// dialog, the WM_INITDIALOG parameter) and found again by a lookup in the
// thread's map of bound windows. Messages that arrive before the binding go
// to default processing. A CWnd made by FromHandle for a window that is not
// bound is a temporary wrapper: it owns nothing and lives until the
// outermost message loop next waits for a message.
#pragma once

#include "CmdTarget.h"

class CWnd : public CCmdTarget
{
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // The object bound to the window, else a temporary wrapper; null for a
    // null handle.
    static CWnd* FromHandle(HWND hWnd);
    // The object bound to the window, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Frees the temporary wrappers that FromHandle made.
    static void DeleteTempMap();

    CWnd* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    // A message box owned by this window; the caption defaults to the
    // application's name.
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    BOOL DestroyWindow();

    // Runs in the message loop before a message to this window or one of its
    // descendants is dispatched; TRUE consumes the message.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // The window procedure of every bound window.
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The message being handled, with its parameters unchanged, to default
    // processing.
    LRESULT Default();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The defaults for a class whose map names them (ON_WM_QUERYENDSESSION,
    // ON_WM_ENDSESSION) and calls them: default processing, which lets the
    // session end and does nothing when it does.
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL bEnding);
    // Called once the window is gone and unbound.
    virtual void PostNcDestroy();

    // Binds a window that was just created for this object and routes its
    // messages through WndProc; the window's own procedure becomes the
    // default processing.
    void BindCreatedWindow(HWND hWnd);

    // Runs one message through this object with the current message set,
    // catching what must not cross the window procedure.
    LRESULT CallWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT lResultOnException);

    DECLARE_MESSAGE_MAP()

private:
    void Unbind();

    WNDPROC m_pfnSuper = nullptr;
};
