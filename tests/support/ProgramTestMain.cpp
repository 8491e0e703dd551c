// The main of the program's test programs: the framework's set-up as the
// program's entry routine would run it, then the tests.
#include <afxwin.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWNORMAL);
    ::testing::InitGoogleTest(&argc, argv);
    int nResult = RUN_ALL_TESTS();
    AfxWinTerm();
    return nResult;
}
