// The string table holds one string, the text of the About item of the
// main dialog's system menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "ModuleResources.h"
#include "TemplateReader.h"
#include "TextFormat.h"
#include "resource.h"

namespace
{

TEST(StringTable, AboutItemTextLoads)
{
    HMODULE module = GetModuleHandleW(nullptr);
    wchar_t wide[64] = {};
    EXPECT_EQ(25, LoadStringW(module, IDS_ABOUTBOX, wide, 64));
    EXPECT_EQ("\"&About DuvantelExample...\"", Quoted(wide));

    // The program itself loads its texts in the ANSI code page.
    char ansi[64] = {};
    EXPECT_EQ(25, LoadStringA(module, IDS_ABOUTBOX, ansi, 64));
    EXPECT_STREQ("&About DuvantelExample...", ansi);
}

// Strings are stored in blocks of 16, block n + 1 holding the strings 16 n to
// 16 n + 15, each a length followed by that many UTF-16 units.
TEST(StringTable, BlockHoldsOnlyTheAboutItem)
{
    const WORD block = IDS_ABOUTBOX / 16 + 1;
    ResourceBytes bytes = FindResourceBytes(GetModuleHandleW(nullptr), RT_STRING, block);
    ASSERT_NE(bytes.data, nullptr) << "no U.S. English string block " << block;

    TemplateReader in(bytes.data, bytes.size);
    std::vector<std::string> strings;
    for (int i = 0; i < 16; ++i)
    {
        WORD length = 0;
        ASSERT_TRUE(in.Word(length)) << "block ends before string " << i;
        std::wstring text;
        for (WORD c = 0; c < length; ++c)
        {
            WORD unit = 0;
            ASSERT_TRUE(in.Word(unit)) << "string " << i << " ends early";
            text.push_back(static_cast<wchar_t>(unit));
        }
        if (!text.empty())
            strings.push_back(std::to_string((block - 1) * 16 + i) + ": " + Quoted(text));
    }
    EXPECT_EQ("101: \"&About DuvantelExample...\"\n", Lines(strings));
}

}  // namespace
