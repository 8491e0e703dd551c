// Exactly the program's resources, all in U.S. English, both in this test
// program, which links the same resource script, and in the built program.
#include <gtest/gtest.h>

#include <windows.h>

#include "ModuleResources.h"
#include "ProgramUnderTest.h"
#include "TextFormat.h"

namespace
{

// Icon images 1 and 2 are the two images of icon group 128; string block 7
// holds string 101.
const char kInventory[] = "type 3 name 1 language 0x0409\n"
                          "type 3 name 2 language 0x0409\n"
                          "type 5 name 100 language 0x0409\n"
                          "type 5 name 102 language 0x0409\n"
                          "type 6 name 7 language 0x0409\n"
                          "type 14 name 128 language 0x0409\n"
                          "type 16 name 1 language 0x0409\n";

TEST(ResourceInventory, TestProgramCarriesExactlyTheResources)
{
    EXPECT_EQ(kInventory, Lines(ListResources(GetModuleHandleW(nullptr))));
}

TEST(ResourceInventory, BuiltProgramCarriesExactlyTheResources)
{
    std::wstring path = ProgramUnderTestPath();
    ASSERT_FALSE(path.empty()) << "name the built program as the first argument";
    HMODULE program = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << "cannot load " << Utf8(path) << ", error " << GetLastError();
    std::string actual = Lines(ListResources(program));
    FreeLibrary(program);
    EXPECT_EQ(kInventory, actual);
}

}  // namespace
