/*
 * Replaces a control's window procedure with one that records key-downs and then forwards messages
 * to the procedure it replaced, which it keeps in a map by window handle until WM_NCDESTROY.
 */
#include "KeySpy.h"

#include "CallLog.h"

#include <map>

namespace
{
struct Spied
{
    WNDPROC pfnOriginal;
    std::string name;
};
std::map<HWND, Spied> spiedControls;

LRESULT CALLBACK SpyProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = spiedControls.find(hWnd);
    if (it == spiedControls.end())
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    // A copy, because WM_NCDESTROY erases the map entry before the forwarding call below uses its
    // procedure.
    const Spied spied = it->second;
    if (message == WM_KEYDOWN)
        Record(spied.name + ": WM_KEYDOWN " + KeyName(wParam));
    if (message == WM_NCDESTROY)
    {
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spied.pfnOriginal));
        spiedControls.erase(it);
    }
    return ::CallWindowProcA(spied.pfnOriginal, hWnd, message, wParam, lParam);
}
}  // namespace

void SpyOnKeys(HWND hControl, const std::string& name)
{
    // Subclassing twice would store SpyProc as its own original, and forwarding would then recurse
    // without end.
    if (hControl == nullptr || spiedControls.count(hControl) != 0)
        return;
    WNDPROC pfnOriginal = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hControl, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc)));
    spiedControls[hControl] = Spied{pfnOriginal, name};
}
