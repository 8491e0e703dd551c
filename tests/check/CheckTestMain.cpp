// check_tests.exe CHECK.EXE SIMULATOR.DLL WORK-FOLDER (Windows paths)
//
// Runs in a prefix of its own, where it may register, break and unregister
// the component's classes without disturbing the other tests: it registers
// the simulator first, and leaves it registered.
#include <gtest/gtest.h>

#include <cstdio>

#include "CheckProcess.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: check_tests CHECK.EXE SIMULATOR.DLL WORK-FOLDER\n");
        return 2;
    }
    SetPaths({argv[1], argv[2], argv[3]});
    ::CreateDirectoryA(argv[3], nullptr);
    if (!CallSimulatorExport("DllRegisterServer"))
    {
        std::fprintf(stderr, "cannot register the simulator %s\n", argv[2]);
        return 1;
    }
    return RUN_ALL_TESTS();
}
