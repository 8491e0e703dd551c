/*
 * Resets the state shared between tests, and afterwards reports each leftover window or WM_QUIT as
 * a failure and removes it, so that one test's leftovers do not disturb the next.
 */
#include "FrameworkTest.h"

#include "CallLog.h"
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
    // Boxes come before dialogs: destroying an owner also destroys the windows it owns, which
    // would then go unreported.
    for (HWND hWnd : ThreadMessageBoxes())
    {
        ADD_FAILURE() << "the test left the message box \"" << WindowText(hWnd) << "\" open";
        ::DestroyWindow(hWnd);
    }
    for (HWND hWnd : ThreadDialogs())
    {
        ADD_FAILURE() << "the test left the dialog \"" << WindowText(hWnd) << "\" open";
        ::DestroyWindow(hWnd);
    }
    if (TakeQuitMessage())
        ADD_FAILURE() << "the test left a WM_QUIT in the queue";
}
