// check_tests.exe CHECK.EXE SIMULATOR.DLL WORK-FOLDER (Windows paths)
//
// Runs in a prefix of its own, where it may register, break and unregister
// the component's classes without disturbing the other tests: it clears
// them and registers the simulator first, and leaves it registered.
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
    // Whatever a run ended midway left in the classes (a broken case's
    // file, which the simulator would not register over) goes first.
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{5E3783CC-765B-4393-A6AA-7659099900F1}");
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}");
    if (!CallSimulatorExport("DllRegisterServer"))
    {
        std::fprintf(stderr, "cannot register the simulator %s\n", argv[2]);
        return 1;
    }
    return RUN_ALL_TESTS();
}
