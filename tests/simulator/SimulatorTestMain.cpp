// The simulator's tests take the DLL's path as their one argument.
#include <gtest/gtest.h>

#include <cstdio>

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
    return RUN_ALL_TESTS();
}
