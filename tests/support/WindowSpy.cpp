/*
 * Replaces a window's procedure with one that logs chosen messages and then forwards them to the
 * procedure it replaced. SpyOnMessages stores that procedure, the name and the mask under the
 * handle, and SpyProc looks them up for each message. The entry goes at WM_NCDESTROY, so a later
 * window given the same handle value can be spied on afresh.
 */
#include "WindowSpy.h"

#include "CallLog.h"

#include <afxwin.h>

#include <map>

namespace
{
struct Spied
{
    WNDPROC pfnOriginal;
    std::string name;
    unsigned messages;
};
std::map<HWND, Spied> spiedWindows;

std::string CommandName(UINT nID)
{
    switch (nID)
    {
    case IDOK:
        return "IDOK";
    case IDCANCEL:
        return "IDCANCEL";
    case ID_HELP:
        return "ID_HELP";
    default:
        return Printf("0x%04X", nID);
    }
}

std::string SysCommandName(WPARAM nCommand)
{
    // Masked only for the comparison: 0xF063 gives 0xF060, SC_CLOSE, while an unknown command is
    // printed with its low bits.
    switch (nCommand & 0xFFF0)
    {
    case SC_CLOSE:
        return "SC_CLOSE";
    case SC_KEYMENU:
        return "SC_KEYMENU";
    default:
        return Printf("0x%04X", static_cast<unsigned>(nCommand));
    }
}

void RecordMessage(const Spied& spied, UINT message, WPARAM wParam)
{
    if ((spied.messages & kSpyKeyDowns) && message == WM_KEYDOWN)
        Record(spied.name + ": WM_KEYDOWN " + KeyName(wParam));
    if (!(spied.messages & kSpyCommands))
        return;
    if (message == WM_COMMAND)
        Record(spied.name + ": WM_COMMAND " + CommandName(LOWORD(wParam)));
    else if (message == WM_SYSCOMMAND)
        Record(spied.name + ": WM_SYSCOMMAND " + SysCommandName(wParam));
    else if (message == WM_CLOSE)
        Record(spied.name + ": WM_CLOSE");
}

LRESULT CALLBACK SpyProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Straight to USER32, not through an import that a spy of the default
    // processing may replace: this call is not the framework's.
    static const auto pCallWindowProc = reinterpret_cast<decltype(&::CallWindowProcA)>(
        reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleA("user32.dll"), "CallWindowProcA")));
    auto it = spiedWindows.find(hWnd);
    if (it == spiedWindows.end())
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    // A copy, because the entry is erased below at WM_NCDESTROY, and the forwarded message may
    // itself destroy the window, yet the old procedure is still needed.
    const Spied spied = it->second;
    RecordMessage(spied, message, wParam);
    if (message == WM_NCDESTROY)
    {
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spied.pfnOriginal));
        spiedWindows.erase(it);
    }
    return pCallWindowProc(spied.pfnOriginal, hWnd, message, wParam, lParam);
}
}  // namespace

void SpyOnMessages(HWND hWnd, const std::string& name, unsigned messages)
{
    // Hooking a window twice would store SpyProc as its own original and recurse without end; the
    // first name and mask stay in force.
    if (hWnd == nullptr || spiedWindows.count(hWnd) != 0)
        return;
    // The value returned may be a special handle instead of an address, so it is called only
    // through CallWindowProcA.
    WNDPROC pfnOriginal = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc)));
    spiedWindows[hWnd] = Spied{pfnOriginal, name, messages};
}
