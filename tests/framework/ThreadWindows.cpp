/*
 * Finds the calling thread's top-level windows by enumerating them into a vector, and acts on them
 * through posted messages and a changed key state. The searches for a caption or a message box go
 * through the visible windows alone and give the first match, or null. Posted messages are handled
 * only once the thread's message loop runs again, so a caller must wait for their effect.
 */
#include "ThreadWindows.h"

#include <afxwin.h>

namespace
{
const int kMessageBoxTextId = 0xFFFF;

BOOL CALLBACK CollectVisible(HWND hWnd, LPARAM lParam)
{
    if (::IsWindowVisible(hWnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    // TRUE keeps the enumeration going; FALSE would stop it at this window.
    return TRUE;
}

BOOL CALLBACK CollectDialogs(HWND hWnd, LPARAM lParam)
{
    char szClass[16] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    // The class test finds system dialogs, message boxes among them; the permanent map adds
    // windows bound to a framework object whatever their class.
    if (lstrcmpA(szClass, "#32770") == 0 || CWnd::FromHandlePermanent(hWnd) != nullptr)
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

bool IsMessageBox(HWND hWnd)
{
    char szClass[16] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    return lstrcmpA(szClass, "#32770") == 0 && ::GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
}

void SetKey(BYTE* keys, int vk, bool bHeld)
{
    // The high bit of a key's byte marks it as down.
    keys[vk] = bHeld ? 0x80 : 0;
}
}  // namespace

std::vector<HWND> VisibleThreadWindows()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectDialogs, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND FindThreadWindow(const char* pszCaption)
{
    for (HWND hWnd : VisibleThreadWindows())
    {
        if (WindowText(hWnd) == pszCaption)
            return hWnd;
    }
    return nullptr;
}

HWND FindMessageBox()
{
    for (HWND hWnd : VisibleThreadWindows())
    {
        if (IsMessageBox(hWnd))
            return hWnd;
    }
    return nullptr;
}

int CountMessageBoxes()
{
    int nCount = 0;
    for (HWND hWnd : VisibleThreadWindows())
        nCount += IsMessageBox(hWnd) ? 1 : 0;
    return nCount;
}

std::string WindowText(HWND hWnd)
{
    // Zeroed, so a window without text gives the empty string; longer texts are cut to 1023
    // characters.
    char szText[1024] = {};
    ::GetWindowTextA(hWnd, szText, sizeof(szText));
    return szText;
}

std::string MessageBoxText(HWND hBox)
{
    return WindowText(::GetDlgItem(hBox, kMessageBoxTextId));
}

void PostKeyDown(HWND hTarget, UINT vk)
{
    // The low word of lParam is the repeat count, 1, and the scan code starts at bit 16: F1, scan
    // code 0x3B, gives 0x003B0001.
    const UINT nScanCode = ::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    ::PostMessageA(hTarget, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (nScanCode << 16)));
}

void PostCommand(HWND hWnd, UINT nID)
{
    ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(nID, 0), 0);
}

void PostNotification(HWND hDialog, HWND hControl, int nID, int nCode)
{
    ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(hControl));
}

void PostClick(HWND hDialog, int nID)
{
    ::PostMessageA(::GetDlgItem(hDialog, nID), BM_CLICK, 0, 0);
}

void SetHeldModifiers(unsigned modifiers)
{
    // The whole state is read first, so that keys other than the modifiers keep theirs.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    SetKey(keys, VK_SHIFT, modifiers & kShift);
    // The left key stands for the held one and the right is cleared, so that the general and the
    // sided codes agree.
    SetKey(keys, VK_LSHIFT, modifiers & kShift);
    SetKey(keys, VK_RSHIFT, false);
    SetKey(keys, VK_CONTROL, modifiers & kCtrl);
    SetKey(keys, VK_LCONTROL, modifiers & kCtrl);
    SetKey(keys, VK_RCONTROL, false);
    SetKey(keys, VK_MENU, modifiers & kAlt);
    SetKey(keys, VK_LMENU, modifiers & kAlt);
    SetKey(keys, VK_RMENU, false);
    ::SetKeyboardState(keys);
}

std::string ModifierName(unsigned modifiers)
{
    std::string name;
    if (modifiers & kShift)
        name += "Shift+";
    if (modifiers & kCtrl)
        name += "Ctrl+";
    if (modifiers & kAlt)
        name += "Alt+";
    // Drops the last plus sign: kShift | kCtrl builds "Shift+Ctrl+" and gives "Shift+Ctrl".
    return name.empty() ? "no modifier" : name.substr(0, name.size() - 1);
}

POINT CentreOf(const RECT& rc)
{
    // Integer division drops a half pixel: edges 10 and 111 give 60.
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

RECT WorkArea()
{
    RECT rc = {};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}
