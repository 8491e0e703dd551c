// check_replay_tests.exe PROGRAM.EXE CHECK.EXE SIMULATOR.DLL WORK-FOLDER
// (Windows paths)
//
// In the run prefix, beside the end-to-end tests' registration: registers
// the simulator first, as they do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CheckProcess.h"

std::string programPath;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 5)
    {
        std::fprintf(stderr,
                     "usage: check_replay_tests PROGRAM.EXE CHECK.EXE SIMULATOR.DLL WORK-FOLDER\n");
        return 2;
    }
    programPath = argv[1];
    SetPaths({argv[2], argv[3], argv[4]});
    ::CreateDirectoryA(argv[4], nullptr);
    if (!CallSimulatorExport("DllRegisterServer"))
    {
        std::fprintf(stderr, "cannot register the simulator %s\n", argv[3]);
        return 1;
    }
    return RUN_ALL_TESTS();
}
