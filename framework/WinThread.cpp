// CWinThread: the thread's message loop.
#include "WinApp.h"

#include "MessageLoopSteps.h"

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
        // GetMessageA returns -1 on failure; the loop then ends with m_nExitCode as it was.
        if (bResult == -1)
            break;
        if (bResult == 0)
        {
            // WM_QUIT carries the PostQuitMessage argument, which is 0 when CWnd::WndProc posts it
            // for the main window.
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
