// e2e_tests.exe PROGRAM.EXE SIMULATOR.DLL WORK-FOLDER (Windows paths)
//
// Registers the simulator in the prefix first, as tools/run does, so the
// program finds it through the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

std::string programPath;
std::string workFolder;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: e2e_tests PROGRAM.EXE SIMULATOR.DLL WORK-FOLDER\n");
        return 2;
    }
    programPath = argv[1];
    workFolder = argv[3];
    ::CreateDirectoryA(workFolder.c_str(), nullptr);

    HMODULE hSimulator = ::LoadLibraryA(argv[2]);
    auto pfnRegister = hSimulator ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                                        ::GetProcAddress(hSimulator, "DllRegisterServer"))
                                  : nullptr;
    if (pfnRegister == nullptr || FAILED(pfnRegister()))
    {
        std::fprintf(stderr, "cannot register the simulator %s\n", argv[2]);
        return 1;
    }
    ::FreeLibrary(hSimulator);
    return RUN_ALL_TESTS();
}
