// The framework tests' own main: the framework's per-process set-up runs
// once, as a program's entry routine would run it, before any test.
#include <afxwin.h>

#include <gtest/gtest.h>

#include "TestWatchdog.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InstallTestWatchdog(90000);
    // Installs, among the rest, the F1 filter of the system's message boxes.
    AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
    const int nResult = RUN_ALL_TESTS();
    AfxWinTerm();
    return nResult;
}
