#include "PrivateDesktop.h"

#include <windows.h>

bool MoveToPrivateDesktop()
{
    char szName[64];
    wsprintfA(szName, "FrameworkTests%lu", ::GetCurrentProcessId());
    HDESK hDesktop = ::CreateDesktopA(szName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (hDesktop == nullptr)
        return false;
    if (!::SetThreadDesktop(hDesktop))
    {
        ::CloseDesktop(hDesktop);
        return false;
    }
    return true;  // the handle stays open as long as the thread uses the desktop
}
