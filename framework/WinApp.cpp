// CWinApp, and where the framework finds the application, its thread and
// its resources.
#include "WinApp.h"

#include <cstring>

namespace
{
// The CWinApp constructor sets the first two; they stay null while no application object exists.
CWinApp* currentApp = nullptr;
CWinThread* currentThread = nullptr;
HINSTANCE resourceHandle = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    // A later CWinApp replaces an earlier one here, which is why the destructor clears a pointer
    // only while it still names the dying object.
    currentApp = this;
    currentThread = this;
    if (lpszAppName != nullptr)
    {
        // Only the pointer is kept, so the caller's string must outlive this object.
        m_pszAppName = lpszAppName;
        return;
    }
    char szPath[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    const char* pszName = std::strrchr(szPath, '\\');
    pszName = pszName ? pszName + 1 : szPath;
    // Both are MAX_PATH long and the source ends in a NUL: nothing to truncate.
    // cppcheck-suppress lstrcpynACalled
    ::lstrcpynA(m_szAppName, pszName, MAX_PATH);
    // Only the last extension goes: C:\Tools\my.app.exe gives "my.app".
    if (char* pszDot = std::strrchr(m_szAppName, '.'))
        *pszDot = '\0';
    m_pszAppName = m_szAppName;
}

CWinApp::~CWinApp()
{
    if (currentApp == this)
        currentApp = nullptr;
    if (currentThread == this)
        currentThread = nullptr;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::Enable3dControlsStatic()
{
    return TRUE;
}

CWinApp* AfxGetApp()
{
    return currentApp;
}

CWinThread* AfxGetThread()
{
    return currentThread;
}

CWnd* AfxGetMainWnd()
{
    return currentThread ? currentThread->m_pMainWnd : nullptr;
}

LPCSTR AfxGetAppName()
{
    // Never null, so callers can use the result as a string without a check.
    return currentApp && currentApp->m_pszAppName ? currentApp->m_pszAppName : "";
}

HINSTANCE AfxGetResourceHandle()
{
    // Until a handle is set, or after null is set, the executable's own module is used and
    // remembered.
    if (resourceHandle == nullptr)
        resourceHandle = ::GetModuleHandleA(nullptr);
    return resourceHandle;
}

void AfxSetResourceHandle(HINSTANCE hInstance)
{
    resourceHandle = hInstance;
}

void AfxEnableControlContainer(void*)
{
}
