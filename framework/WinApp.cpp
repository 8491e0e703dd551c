#include "WinApp.h"

#include "HelpKey.h"
#include "MessageLoopSteps.h"

#include <cstring>

namespace
{
CWinApp* currentApp = nullptr;
CWinThread* currentThread = nullptr;
HINSTANCE resourceHandle = nullptr;
}  // namespace

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    return AfxPreTranslateMessage(nullptr, pMsg);
}

int CWinThread::Run()
{
    MSG msg;
    for (;;)
    {
        BOOL bResult = ::GetMessageA(&msg, nullptr, 0, 0);
        if (bResult == -1)
            break;
        if (bResult == 0)
        {
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (!PreTranslateMessage(&msg))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        AfxDeleteTempObjects();
    }
    return ExitInstance();
}

int CWinThread::ExitInstance()
{
    return m_nExitCode;
}

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    currentApp = this;
    currentThread = this;
    if (lpszAppName != nullptr)
    {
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
    return currentApp && currentApp->m_pszAppName ? currentApp->m_pszAppName : "";
}

HINSTANCE AfxGetResourceHandle()
{
    if (resourceHandle == nullptr)
        resourceHandle = ::GetModuleHandleA(nullptr);
    return resourceHandle;
}

void AfxEnableControlContainer(void*)
{
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    resourceHandle = hInstance ? hInstance : ::GetModuleHandleA(nullptr);
    if (currentApp != nullptr)
        currentApp->m_hInstance = resourceHandle;
    AfxInstallHelpKeyFilter();
    return TRUE;
}

void AfxWinTerm()
{
    AfxRemoveHelpKeyFilter();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    int nReturnCode = -1;
    CWinThread* pThread = AfxGetThread();
    CWinApp* pApp = AfxGetApp();
    if (pThread != nullptr && AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) &&
        (pApp == nullptr || pApp->InitApplication()))
    {
        if (!pThread->InitInstance())
        {
            if (pThread->m_pMainWnd != nullptr)
                pThread->m_pMainWnd->DestroyWindow();
            nReturnCode = pThread->ExitInstance();
        }
        else
        {
            nReturnCode = pThread->Run();
        }
    }
    AfxWinTerm();
    return nReturnCode;
}
