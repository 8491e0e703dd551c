// check_view_tests.exe PROGRAM.EXE CHECK.EXE SIMULATOR.DLL WORK-FOLDER
// (Windows paths)
//
// In a 64-bit prefix of its own, where it may register the classes in
// either view of the registry.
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
                     "usage: check_view_tests PROGRAM.EXE CHECK.EXE SIMULATOR.DLL WORK-FOLDER\n");
        return 2;
    }
    programPath = argv[1];
    SetPaths({argv[2], argv[3], argv[4]});
    ::CreateDirectoryA(argv[4], nullptr);
    return RUN_ALL_TESTS();
}
