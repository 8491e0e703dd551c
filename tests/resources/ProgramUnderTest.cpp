/*
 * Takes the first command-line argument that does not start with "--" and converts it if it is an
 * absolute Unix path.
 */
#include "ProgramUnderTest.h"

#include <windows.h>
#include <shellapi.h>

namespace
{

std::wstring AsWindowsPath(std::wstring path)
{
    // So "/tmp/a.exe" becomes "Z:\tmp\a.exe", while relative and drive paths stay as they are.
    if (path.empty() || path[0] != L'/')
        return path;
    for (wchar_t& c : path)
    {
        if (c == L'/')
            c = L'\\';
    }
    return L"Z:" + path;
}

}  // namespace

std::wstring ProgramUnderTestPath()
{
    // gtest_main keeps argv to itself, so the command line is read again.
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return {};
    std::wstring path;
    // Starts at 1 to pass over the test program's own name.
    for (int i = 1; i < count; ++i)
    {
        std::wstring arg = args[i];
        if (arg.compare(0, 2, L"--") != 0)
        {
            path = AsWindowsPath(arg);
            break;
        }
    }
    LocalFree(args);
    return path;
}
