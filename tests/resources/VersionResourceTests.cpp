// The version resource of the built program, read from its file through the
// version API as Explorer's property page reads it, and its raw block walked
// to see the string keys in their stored order.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <vector>

#include "ProgramUnderTest.h"
#include "TextFormat.h"
#include "VersionBlock.h"

namespace
{

// Path prefix for the string queries: language 0x0409 and code page 0x04B0 in hexadecimal, the
// same pair the translation test expects. The key is appended after the last backslash.
const wchar_t kStringTable[] = L"\\StringFileInfo\\040904B0\\";

struct StringRow
{
    const wchar_t* key;
    const wchar_t* value;
};

// The rows stand in stored order, because the block test builds its expected text from them in
// sequence; the lookup by key would pass in any order.
const StringRow kStrings[] = {
    {L"CompanyName", L""},
    {L"FileDescription", L"DuvantelExample MFC Application"},
    {L"FileVersion", L"1, 0, 0, 1"},
    {L"InternalName", L"DuvantelExample"},
    {L"LegalCopyright", L"Copyright (C) 2026"},
    {L"LegalTrademarks", L""},
    {L"OriginalFilename", L"DuvantelExample.EXE"},
    {L"ProductName", L"DuvantelExample Application"},
    {L"ProductVersion", L"1, 0, 0, 1"},
};

// Loads the version data anew for each test; the tests then read it through Query or parse the raw
// bytes themselves. A failed ASSERT in SetUp keeps the test body from running, so the bodies can
// rely on a filled m_info.
class VersionResourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = ProgramUnderTestPath();
        ASSERT_FALSE(m_path.empty()) << "name the built program as the first argument";
        DWORD handle = 0;
        // The size must be asked first, since the caller supplies the buffer; 0 means failure, and
        // GetLastError then tells why.
        DWORD size = GetFileVersionInfoSizeW(m_path.c_str(), &handle);
        ASSERT_NE(0u, size) << Utf8(m_path) << " has no version resource, error " << GetLastError();
        m_info.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(m_path.c_str(), 0, size, m_info.data()));
    }

    // The value at `path`, or null with `length` 0 when there is none.
    const void* Query(const std::wstring& path, UINT& length)
    {
        // The result points into m_info, so it holds only while that buffer is neither resized nor
        // destroyed. The unit of the length depends on the path: characters for a string, bytes
        // for the fixed part and the translation.
        void* value = nullptr;
        length = 0;
        if (!VerQueryValueW(m_info.data(), path.c_str(), &value, &length))
            return nullptr;
        return value;
    }

    std::wstring m_path;
    std::vector<BYTE> m_info;
};

TEST_F(VersionResourceTest, FixedPartMatchesTable)
{
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    std::vector<std::string> actual = {
        "signature " + Hex(fixed->dwSignature),
        "structure version " + Hex(fixed->dwStrucVersion),
        "file version " + Hex(fixed->dwFileVersionMS) + " " + Hex(fixed->dwFileVersionLS),
        "product version " + Hex(fixed->dwProductVersionMS) + " " + Hex(fixed->dwProductVersionLS),
        "flags mask " + Hex(fixed->dwFileFlagsMask),
        "flags " + Hex(fixed->dwFileFlags),
        "operating system " + Hex(fixed->dwFileOS),
        "file type " + Hex(fixed->dwFileType),
        "file subtype " + Hex(fixed->dwFileSubtype),
        "file date " + Hex(fixed->dwFileDateMS) + " " + Hex(fixed->dwFileDateLS),
    };
    const char* expected = "signature 0xFEEF04BD\n"
                           "structure version 0x00010000\n"
                           "file version 0x00010000 0x00000001\n"     // 1.0.0.1
                           "product version 0x00010000 0x00000001\n"  // 1.0.0.1
                           "flags mask 0x0000003F\n"
                           "flags 0x00000000\n"
                           "operating system 0x00000004\n"  // VOS__WINDOWS32
                           "file type 0x00000001\n"         // VFT_APP
                           "file subtype 0x00000000\n"
                           "file date 0x00000000 0x00000000\n";
    EXPECT_EQ(expected, Lines(actual));
}

TEST_F(VersionResourceTest, EveryStringIsFoundByItsKey)
{
    std::vector<std::string> expected, actual;
    // A missing key adds its own line rather than ending the test, so the remaining rows are still
    // checked.
    for (const StringRow& row : kStrings)
    {
        expected.push_back(Utf8(row.key) + " = " + Quoted(row.value));
        UINT length = 0;
        const auto* text = static_cast<const wchar_t*>(
            Query(kStringTable + std::wstring(row.key), length));
        // The length may count the terminator; an empty value may have none.
        std::string found = !text ? std::string(": not found")
                                  : " = " + Quoted(std::wstring(text, wcsnlen(text, length)));
        actual.push_back(Utf8(row.key) + found);
    }
    EXPECT_EQ(Lines(expected), Lines(actual));
}

TEST_F(VersionResourceTest, TranslationIsUsEnglishUnicode)
{
    UINT length = 0;
    const auto* translation = static_cast<const WORD*>(
        Query(L"\\VarFileInfo\\Translation", length));
    ASSERT_NE(translation, nullptr);
    // Four bytes are one pair of WORDs, language first, so a second translation would fail here.
    ASSERT_EQ(4u, length);
    EXPECT_EQ(Hex(0x0409, 4), Hex(translation[0], 4)) << "language";
    EXPECT_EQ(Hex(0x04B0, 4), Hex(translation[1], 4)) << "code page 1200, UTF-16";
}

// The version API looks strings up by key; only the raw block shows their
// order, and that nothing else is stored.
TEST_F(VersionResourceTest, BlockHoldsTheKeysInOrder)
{
    VersionNode root;
    std::string error;
    ASSERT_TRUE(ParseVersionBlock(m_info.data(), m_info.size(), root, error)) << error;
    // The root's value is a VS_FIXEDFILEINFO, 13 DWORDs or 52 bytes. The indent is two spaces a
    // level, so the strings at depth 3 start with six.
    std::string expected = "VS_VERSION_INFO: 52 bytes\n"
                           "  StringFileInfo\n"
                           "    040904B0\n";
    for (const StringRow& row : kStrings)
        expected += "      " + Utf8(row.key) + " = " + Quoted(row.value) + "\n";
    expected += "  VarFileInfo\n"
                "    Translation: 4 bytes\n";
    EXPECT_EQ(expected, DescribeVersionTree(root));
}

}  // namespace
