// AfxWinMain, the entry routine that WinMain calls, and the framework's
// per-process set-up and tear-down that it runs around InitInstance.
#include "WinApp.h"

#include "HelpKey.h"
#include "Wnd.h"

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    // Set before the application is looked up, because its m_hInstance is read back from this
    // handle.
    AfxSetResourceHandle(hInstance ? hInstance : ::GetModuleHandleA(nullptr));
    if (CWinApp* pApp = AfxGetApp())
        pApp->m_hInstance = AfxGetResourceHandle();
    AfxInstallHelpKeyFilter();
    return TRUE;
}

void AfxWinTerm()
{
    AfxRemoveHelpKeyFilter();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    // Stays -1 when there is no thread object or when either set-up step refuses.
    int nReturnCode = -1;
    CWinThread* pThread = AfxGetThread();
    CWinApp* pApp = AfxGetApp();
    if (pThread != nullptr && AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) &&
        (pApp == nullptr || pApp->InitApplication()))
    {
        // FALSE skips the message loop and ends the program. A main window left open is destroyed
        // first, and the exit code comes from ExitInstance alone.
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
