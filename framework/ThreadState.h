// What the framework keeps for each thread that runs windows: the map that
// finds a window's object, the temporary wrappers, the message being
// handled and the depth of modal loops.
//
// Kept in a fiber-local slot of the system's rather than in C++
// thread_local: under MinGW, thread_local is emulated through the threading
// runtime, which opens a thread handle, an event and semaphores in every
// program that touches it, and goes through that runtime on each access. The
// slot's callback frees a thread's state when the thread ends.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

class CWnd;
class CMenu;

// The temporary wrappers are deleted by their own classes' code (Wnd.cpp,
// Menu.cpp), so that the state, which those classes use, needs neither.
struct AFX_TEMP_WND_DELETE
{
    // A wrapper never destroys its window.
    void operator()(CWnd* pWnd) const;
};

struct AFX_TEMP_MENU_DELETE
{
    void operator()(CMenu* pMenu) const;
};

struct AFX_THREAD_STATE
{
    AFX_THREAD_STATE();
    ~AFX_THREAD_STATE();
    AFX_THREAD_STATE(const AFX_THREAD_STATE&) = delete;
    AFX_THREAD_STATE& operator=(const AFX_THREAD_STATE&) = delete;

    std::map<HWND, CWnd*> boundWindows;
    std::map<HWND, std::unique_ptr<CWnd, AFX_TEMP_WND_DELETE>> tempWindows;
    std::map<HMENU, std::unique_ptr<CMenu, AFX_TEMP_MENU_DELETE>> tempMenus;
    // The message CWnd::WndProc is handling, for Default.
    MSG currentMessage = {};
    int modalLoopDepth = 0;
};

// The calling thread's state, made on its first use.
AFX_THREAD_STATE& AfxGetThreadState();
