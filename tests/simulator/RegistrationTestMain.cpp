// The registration tests take the DLL's path as their one argument; with
// the exit-order flag after it the program is instead the child process of
// the exit-order test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "ExitOrderChild.h"
#include "LoadedSimulator.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <path of DuvantelSimulator.dll> [gtest flags]\n", argv[0]);
        return 2;
    }
    SetSimulatorPath(WindowsPathOf(argv[1]));
    if (argc > 2 && std::strcmp(argv[2], kExitOrderChildFlagText) == 0)
        return RunExitOrderChild();
    return RUN_ALL_TESTS();
}
