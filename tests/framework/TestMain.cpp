// The framework tests' own main: the framework's per-process set-up runs
// once, as a program's entry routine would run it, before any test.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "PrivateDesktop.h"
#include "TestWatchdog.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!MoveToPrivateDesktop())
        std::printf("note: no desktop of its own (error %lu); other programs may take the focus\n",
                    ::GetLastError());
    InstallTestWatchdog(90000);
    // Installs, among the rest, the F1 filter of the system's message boxes.
    AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
    const int nResult = RUN_ALL_TESTS();
    AfxWinTerm();
    return nResult;
}
