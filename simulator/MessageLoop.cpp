#include "MessageLoop.h"

#include <windows.h>

#include "res/resource.h"

namespace sim {

namespace {

int ControlId(Click click)
{
    switch (click) {
    case Click::Connect: return IDC_CONNECT;
    case Click::Disconnect: return IDC_DISCONNECT;
    case Click::Start: return IDC_START;
    case Click::Close: return IDOK;
    case Click::None: break;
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
    if (!IsWindowEnabled(window) || !control)
        return TRUE;
    search.control = control;
    return FALSE;
}

}  // namespace

const char* ClickName(Click click)
{
    switch (click) {
    case Click::Connect: return "connect";
    case Click::Disconnect: return "disconnect";
    case Click::Start: return "start";
    case Click::Close: return "close";
    case Click::None: break;
    }
    return "none";
}

bool RunMessageLoop(Click click)
{
    bool posted = false;
    if (int id = ControlId(click)) {
        ControlSearch search = {id, nullptr};
        EnumThreadWindows(GetCurrentThreadId(), &FindEnabledControl, reinterpret_cast<LPARAM>(&search));
        if (search.control)
            posted = PostMessageW(GetParent(search.control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(search.control)) != FALSE;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return posted;
}

}  // namespace sim
