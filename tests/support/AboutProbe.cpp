/*
 * Observes windows of the test's own thread through Win32 queries, a thread message hook and a
 * patched import of CallWindowProcA. AboutCycle drives the box as a small state machine, and
 * ForegroundWatch tells it whether the activation left the thread meanwhile. The hook and the
 * replacement function are plain callbacks without an object pointer, so they pass their findings
 * through file-level variables that the classes set and reset. Those variables are shared by every
 * instance, so two watches or two spies alive at once would disturb each other.
 */
#include "AboutProbe.h"

#include <CallLog.h>
#include <MessageBoxProbe.h>

#include "resource.h"

#include <WinApp.h>

namespace
{
bool activationLost = false;

bool IsThisThreadsWindow(HWND hWnd)
{
    return hWnd != nullptr && ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId();
}

// Sees messages sent to this thread's windows before their window procedures do. For WM_ACTIVATE
// with WA_INACTIVE, lParam is the window gaining the activation: the About box opening over the
// main dialog is no loss, but a null or another thread's window is.
LRESULT CALLBACK WatchActivation(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* pMessage = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION)
    {
        // Deactivated in favour of no window of this thread.
        if (pMessage->message == WM_ACTIVATE && LOWORD(pMessage->wParam) == WA_INACTIVE &&
            !IsThisThreadsWindow(reinterpret_cast<HWND>(pMessage->lParam)))
            activationLost = true;
        if (pMessage->message == WM_ACTIVATEAPP && !pMessage->wParam)
            activationLost = true;
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Points to the caller's handle variable and is read anew for each message, so the spy can be set
// up before the main dialog exists.
HWND* spiedMainDialog = nullptr;
decltype(&::CallWindowProcA) originalCallWindowProc = nullptr;

// Logs the two messages of interest and then forwards everything unchanged, so the windows behave
// as they would without the spy.
LRESULT WINAPI SpyCallWindowProc(WNDPROC pProc, HWND hWnd, UINT message, WPARAM wParam,
                                 LPARAM lParam)
{
    HWND hMain = spiedMainDialog ? *spiedMainDialog : nullptr;
    if (message == WM_SYSCOMMAND)
        CallLog::Get().Add(Printf("default WM_SYSCOMMAND(%s, 0x%04X, 0x%08lX)",
                                  WindowName(hWnd, hMain).c_str(), static_cast<unsigned>(wParam),
                                  static_cast<unsigned long>(lParam)));
    else if (message == DefaultProcessingSpy::kMarker)
        CallLog::Get().Add("marker(" + WindowName(hWnd, hMain) + ")");
    return originalCallWindowProc(pProc, hWnd, message, wParam, lParam);
}
}  // namespace

HWND FindAboutBox(HWND hMainDialog)
{
    for (HWND hWnd : ThreadDialogs())
    {
        if (hWnd != hMainDialog && ::IsWindowVisible(hWnd) && WindowText(hWnd) == kAboutCaption)
            return hWnd;
    }
    return nullptr;
}

std::string WindowName(HWND hWnd, HWND hMainDialog)
{
    // The null test keeps a null window from being called the main dialog while that handle is
    // null too.
    if (hWnd != nullptr && hWnd == hMainDialog)
        return "main dialog";
    if (hWnd != nullptr && WindowText(hWnd) == kAboutCaption)
        return "About box";
    return Printf("%p", static_cast<void*>(hWnd));
}

std::vector<std::string> DescribeMenu(HMENU hMenu)
{
    std::vector<std::string> entries;
    // An invalid menu gives -1, so the loop doesn't run and the list is empty.
    const int nCount = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < nCount; ++i)
    {
        char szText[256] = {};
        // Set up afresh for each entry, because the call overwrites cch with the length of the
        // text it found. Text beyond 255 characters is cut off.
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        item.dwTypeData = szText;
        item.cch = sizeof szText;
        if (!::GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &item))
            entries.push_back("unreadable");
        else if (item.fType & MFT_SEPARATOR)
            entries.push_back("separator");
        else
            entries.push_back(Printf("0x%04X \"%s\"", item.wID, szText));
    }
    return entries;
}

UINT MenuItemState(HMENU hMenu, int nPosition)
{
    MENUITEMINFOA item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    ::GetMenuItemInfoA(hMenu, static_cast<UINT>(nPosition), TRUE, &item);
    return item.fState;
}

// Dropping the division avoids rounding: (10, 20)-(15, 30) gives (25, 50), where halving would
// turn 12.5 into 12. Compare it only with other doubled centres.
POINT DoubledCentre(const RECT& rect)
{
    return {rect.left + rect.right, rect.top + rect.bottom};
}

RECT WindowRect(HWND hWnd)
{
    RECT rect = {};
    ::GetWindowRect(hWnd, &rect);
    return rect;
}

RECT WorkAreaOf(HWND hWnd)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoA(::MonitorFromWindow(hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

std::string DescribeRect(const RECT& rect)
{
    return Printf("(%ld, %ld)-(%ld, %ld)", rect.left, rect.top, rect.right, rect.bottom);
}

// Goes no further than needed. Activation alone may let the dialog restore its own focus, so
// SetFocus follows only if the focus is still outside. The result can be null or lie outside hTop
// if both attempts fail.
HWND FocusIn(HWND hTop)
{
    auto bFocusedInside = [hTop]
    {
        HWND hFocus = ::GetFocus();
        return hFocus != nullptr && ::GetAncestor(hFocus, GA_ROOT) == hTop;
    };
    if (!bFocusedInside())
        ::SetActiveWindow(hTop);
    if (!bFocusedInside())
        ::SetFocus(::GetNextDlgTabItem(hTop, nullptr, FALSE));
    return ::GetFocus();
}

ForegroundWatch::ForegroundWatch()
    : m_hHook(
          ::SetWindowsHookExA(WH_CALLWNDPROC, &WatchActivation, nullptr, ::GetCurrentThreadId()))
{
    activationLost = false;
}

ForegroundWatch::~ForegroundWatch()
{
    if (m_hHook != nullptr)
        ::UnhookWindowsHookEx(m_hHook);
}

void ForegroundWatch::Reset()
{
    activationLost = false;
}

bool ForegroundWatch::Lost() const
{
    return activationLost;
}

AboutCycle::AboutCycle(HWND* phMainDialog, std::function<void(HWND)> onOpen,
                       std::function<void(HWND)> close, std::function<void()> onClosed)
    : m_phMainDialog(phMainDialog), m_onOpen(std::move(onOpen)), m_close(std::move(close)),
      m_onClosed(std::move(onClosed))
{
}

// Meant to be called repeatedly while messages are processed in between: each call does at most
// one phase and never waits itself. The callbacks run once per cycle, so a repeated cycle calls
// them again.
bool AboutCycle::operator()()
{
    constexpr int kMostCycles = 5;
    switch (m_phase)
    {
    case Phase::Open:
        // The user opens the system menu of the active main dialog.
        FocusIn(*m_phMainDialog);
        // Comes after FocusIn so that activation changes made by that call don't count against the
        // cycle. The command is posted, so this call returns before the box is opened.
        m_watch.Reset();
        ::PostMessageA(*m_phMainDialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        ++m_nCycles;
        m_phase = Phase::AwaitBox;
        return false;
    case Phase::AwaitBox:
        m_hAbout = FindAboutBox(*m_phMainDialog);
        if (m_hAbout == nullptr)
            return false;
        m_onOpen(m_hAbout);
        m_close(m_hAbout);
        m_phase = Phase::AwaitGone;
        return false;
    case Phase::AwaitGone:
        // The box must be destroyed and not merely hidden before the main dialog is looked at.
        if (::IsWindow(m_hAbout))
            return false;
        m_onClosed();
        m_bUndisturbed = !m_watch.Lost();
        m_phase = Phase::Open;
        // A disturbed cycle returns false and starts over from Open. After the fifth it returns
        // true anyway, with m_bUndisturbed still false, so callers must ask Undisturbed() before
        // relying on what was seen.
        return m_bUndisturbed || m_nCycles >= kMostCycles;
    }
    return false;
}

DefaultProcessingSpy::DefaultProcessingSpy(HWND* phMainDialog)
    : m_patch("user32.dll", "CallWindowProcA", reinterpret_cast<void*>(&SpyCallWindowProc))
{
    spiedMainDialog = phMainDialog;
    // The address to forward to comes from the patch, so it can be stored only after m_patch is
    // constructed.
    originalCallWindowProc = reinterpret_cast<decltype(&::CallWindowProcA)>(m_patch.Original());
}

DefaultProcessingSpy::~DefaultProcessingSpy()
{
    // Runs before m_patch is destroyed. Calls that still reach the spy then find no main dialog
    // but can be forwarded, as originalCallWindowProc stays set.
    spiedMainDialog = nullptr;
}
