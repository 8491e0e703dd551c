/*
 * Finds the calling thread's windows, reads their texts and feeds them input. The searches all
 * filter one enumeration of the thread's top-level windows: by visibility, by a permanent CWnd or
 * by the marks of a message box. Clicks, commands and keys are posted, so they act only once the
 * thread pumps messages, whereas the modifier state changes at once.
 */
#include "ThreadWindows.h"

#include <afxwin.h>

#include <gtest/gtest.h>

namespace
{
const int kMessageBoxTextId = 0xFFFF;

BOOL CALLBACK CollectTopLevel(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> ThreadTopLevel()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectTopLevel,
                        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A message box shares the dialog class "#32770" with the program's own dialogs; having no
// permanent CWnd but a control with the text's identifier sets it apart.
bool IsMessageBox(HWND hWnd)
{
    char szClass[16] = {};
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    return ::IsWindowVisible(hWnd) && lstrcmpA(szClass, "#32770") == 0 &&
           CWnd::FromHandlePermanent(hWnd) == nullptr &&
           ::GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
}

void SetKey(BYTE* keys, int vk, bool bHeld)
{
    keys[vk] = bHeld ? 0x80 : 0;
}

// Packs a key message's lParam: repeat count 1, scan code from bit 16, Alt in bit 29, already down
// in bit 30, released in bit 31. For scan code 0x0F a first press gives 0x000F0001, a repeat
// 0x400F0001 and a release 0xC00F0001.
LPARAM KeyData(UINT vk, bool bUp, bool bAlt, bool bRepeat)
{
    LPARAM lParam = 1 | (static_cast<LPARAM>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16);
    if (bAlt)
        lParam |= 1 << 29;
    if (bRepeat || bUp)
        lParam |= 1 << 30;
    if (bUp)
        lParam |= static_cast<LPARAM>(1u << 31);
    return lParam;
}
}  // namespace

std::vector<HWND> VisibleThreadWindows()
{
    std::vector<HWND> windows;
    for (HWND hWnd : ThreadTopLevel())
    {
        if (::IsWindowVisible(hWnd))
            windows.push_back(hWnd);
    }
    return windows;
}

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> windows;
    for (HWND hWnd : ThreadTopLevel())
    {
        if (CWnd::FromHandlePermanent(hWnd) != nullptr)
            windows.push_back(hWnd);
    }
    return windows;
}

std::vector<HWND> ThreadMessageBoxes()
{
    std::vector<HWND> boxes;
    for (HWND hWnd : ThreadTopLevel())
    {
        if (IsMessageBox(hWnd))
            boxes.push_back(hWnd);
    }
    return boxes;
}

// Picks the box that owns no other box: if A owns B, A is passed over and B returned. Null when no
// box is open.
HWND TopMessageBox()
{
    const std::vector<HWND> boxes = ThreadMessageBoxes();
    for (HWND hBox : boxes)
    {
        bool bOwnsAnother = false;
        for (HWND hOther : boxes)
            bOwnsAnother |= ::GetWindow(hOther, GW_OWNER) == hBox;
        if (!bOwnsAnother)
            return hBox;
    }
    return nullptr;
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

std::string WindowText(HWND hWnd)
{
    const int nLength = ::GetWindowTextLengthA(hWnd);
    std::string text(static_cast<size_t>(nLength) + 1, '\0');
    const int nCopied = ::GetWindowTextA(hWnd, &text[0], nLength + 1);
    // The length reported beforehand may exceed what is copied, so the count copied decides; a
    // failed read gives an empty string.
    text.resize(static_cast<size_t>(nCopied > 0 ? nCopied : 0));
    return text;
}

std::string ItemText(HWND hDialog, int nID)
{
    return WindowText(::GetDlgItem(hDialog, nID));
}

// Posting lets the call return before the click is handled, even if the handler opens a modal box.
// A missing control fails the test and posts nothing.
void ClickButton(HWND hDialog, int nID)
{
    HWND hButton = ::GetDlgItem(hDialog, nID);
    ASSERT_NE(hButton, nullptr) << "no control " << nID;
    ::PostMessageA(hButton, BM_CLICK, 0, 0);
}

void PostCommand(HWND hWnd, UINT nID)
{
    ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(nID, 0), 0);
}

void PostNotification(HWND hDialog, HWND hControl, int nID, int nCode)
{
    ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(hControl));
}

void PostKeyDown(HWND hTarget, UINT vk, bool bRepeat)
{
    ::PostMessageA(hTarget, WM_KEYDOWN, vk, KeyData(vk, false, false, bRepeat));
}

void PostKey(HWND hTarget, UINT vk)
{
    PostKeyDown(hTarget, vk);
    ::PostMessageA(hTarget, WM_KEYUP, vk, KeyData(vk, true, false, false));
}

void PostAltKey(HWND hTarget, UINT vk)
{
    ::PostMessageA(hTarget, WM_SYSKEYDOWN, vk, KeyData(vk, false, true, false));
    ::PostMessageA(hTarget, WM_SYSKEYUP, vk, KeyData(vk, true, true, false));
}

void SetHeldModifiers(unsigned modifiers)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The general and left-hand entries change together and the right-hand ones are cleared, so
    // the three agree. All other keys keep the state just read.
    SetKey(keys, VK_SHIFT, modifiers & kShift);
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

void SetModifiers(bool bShift, bool bCtrl, bool bAlt)
{
    SetHeldModifiers((bShift ? kShift : kNoModifier) | (bCtrl ? kCtrl : kNoModifier) |
                     (bAlt ? kAlt : kNoModifier));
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
    return name.empty() ? "no modifier" : name.substr(0, name.size() - 1);
}

bool TakeQuitMessage(int* pnExitCode)
{
    MSG msg;
    // The filter leaves other posted messages in the queue.
    if (!::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    if (pnExitCode != nullptr)
        *pnExitCode = static_cast<int>(msg.wParam);
    return true;
}

void DrainQuitMessage()
{
    while (TakeQuitMessage())
    {
    }
}

POINT CentreOf(const RECT& rc)
{
    // Halves are cut toward zero: edges 0 and 5 give 2.
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

RECT WorkArea()
{
    RECT rc = {};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}
