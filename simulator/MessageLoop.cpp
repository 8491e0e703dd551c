/*
 * Posts one simulated click to a window of the calling thread and then empties that thread's
 * message queue. RunMessageLoop hands the click to PostClick, which finds its window by walking
 * the thread's windows with one of two callbacks: one looks for a dialog control, the other for a
 * system menu command. The click is only posted, so it takes effect when the loop dispatches it.
 */
#include "MessageLoop.h"

#include <windows.h>

#include "contract/ClientControls.h"

namespace sim
{

namespace
{

int ControlId(Click click)
{
    switch (click)
    {
    case Click::Connect:
        return client_controls::kConnect;
    case Click::Disconnect:
        return client_controls::kDisconnect;
    case Click::Start:
        return client_controls::kStart;
    case Click::Close:
        return client_controls::kClose;
    case Click::About:
    case Click::None:
        break;
    }
    return 0;
}

struct ControlSearch
{
    int id;
    HWND control;
};

BOOL CALLBACK FindEnabledControl(HWND window, LPARAM lParam)
{
    auto& search = *reinterpret_cast<ControlSearch*>(lParam);
    HWND control = GetDlgItem(window, search.id);
    // Returning TRUE goes on to the next window, FALSE ends the walk, so the first match wins. A
    // window disabled behind a modal dialog is passed over.
    if (!IsWindowEnabled(window) || !control)
        return TRUE;
    search.control = control;
    return FALSE;
}

// The About command as a person chooses it from the system menu: the
// topmost enabled window of the thread whose system menu has it.
BOOL CALLBACK FindAboutCommand(HWND window, LPARAM lParam)
{
    auto& found = *reinterpret_cast<HWND*>(lParam);
    if (!IsWindowEnabled(window) || !(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU))
        return TRUE;
    HMENU menu = GetSystemMenu(window, FALSE);
    // GetMenuState gives -1 when the menu has no such command.
    if (!menu ||
        GetMenuState(menu, client_controls::kAboutCommand, MF_BYCOMMAND) == static_cast<UINT>(-1))
        return TRUE;
    found = window;
    return FALSE;
}

bool PostClick(Click click)
{
    if (click == Click::About)
    {
        HWND window = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindAboutCommand,
                          reinterpret_cast<LPARAM>(&window));
        return window &&
               PostMessageW(window, WM_SYSCOMMAND, client_controls::kAboutCommand, 0) != FALSE;
    }
    int id = ControlId(click);
    // No control stands for Click::None. Nothing is posted, but RunMessageLoop still empties the
    // queue.
    if (id == 0)
        return false;
    ControlSearch search = {id, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &FindEnabledControl, reinterpret_cast<LPARAM>(&search));
    return search.control &&
           PostMessageW(GetParent(search.control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(search.control)) != FALSE;
}

}  // namespace

const char* ClickName(Click click)
{
    switch (click)
    {
    case Click::Connect:
        return "connect";
    case Click::Disconnect:
        return "disconnect";
    case Click::Start:
        return "start";
    case Click::Close:
        return "close";
    case Click::About:
        return "about";
    case Click::None:
        break;
    }
    return "none";
}

bool RunMessageLoop(Click click)
{
    bool posted = PostClick(click);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // PM_REMOVE has taken the WM_QUIT out, so it is posted again with its exit code for
            // the outer loop. Without the break this loop would fetch it again forever.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return posted;
}

}  // namespace sim
