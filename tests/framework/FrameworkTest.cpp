#include "FrameworkTest.h"

#include "EventRecord.h"
#include "TestApp.h"
#include "ThreadWindows.h"

void FrameworkTest::SetUp()
{
    ClearRecord();
    SetHeldModifiers(kNoModifier);
    theTestApp.m_pMainWnd = nullptr;
    theTestApp.m_bStandardHelp = false;
}

void FrameworkTest::TearDown()
{
    SetHeldModifiers(kNoModifier);
    theTestApp.m_pMainWnd = nullptr;
    theTestApp.m_bStandardHelp = false;
    for (HWND hWnd : ThreadDialogs())
    {
        ADD_FAILURE() << "the test left the dialog \"" << WindowText(hWnd) << "\" open";
        ::DestroyWindow(hWnd);
    }
    if (TakeQuitMessage())
        ADD_FAILURE() << "the test left a WM_QUIT in the queue";
}

bool TakeQuitMessage(int* pnExitCode)
{
    MSG msg;
    if (!::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    if (pnExitCode != nullptr)
        *pnExitCode = static_cast<int>(msg.wParam);
    return true;
}
