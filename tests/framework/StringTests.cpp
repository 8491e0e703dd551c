// CString: null texts, string resources of every length class, and Format's
// ordinary conversions with their widths and flags.
#include <afxwin.h>

#include "FrameworkTestResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{
// The texts of the long string resources: position marks ("0000,0005,...")
// cut to the length, so that a cut anywhere shows.
std::string MarkedText(size_t nLength)
{
    std::string text;
    // Each mark is five characters that give their own position, so the loop overshoots by at most
    // four and substr cuts the rest: for 254, 51 marks make 255 characters, and the text ends in
    // "0250" without its comma.
    for (int i = 0; text.size() < nLength; i += 5)
    {
        char mark[8];
        std::snprintf(mark, sizeof(mark), "%04d,", i);
        text += mark;
    }
    return text.substr(0, nLength);
}

TEST(StringTest, ANullTextIsTheEmptyTextAndAppendsNothing)
{
    const LPCSTR pszNull = nullptr;
    CString constructed(pszNull);
    EXPECT_TRUE(constructed.IsEmpty());

    CString text("abc");
    text += pszNull;
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(3, text.GetLength());
    text += CString(pszNull);
    text += 'd';
    text += "ef";
    EXPECT_STREQ("abcdef", text);

    text = pszNull;
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_TRUE(text == pszNull);
    EXPECT_TRUE(text == "");
}

TEST(StringTest, LoadsStringResourcesOfAnyLength)
{
    const struct
    {
        UINT nID;
        std::string expected;
    } cases[] = {
        {IDS_TEST_SHORT, "Short text"},
        // Around the first buffer's size, 256 with its terminating null.
        {IDS_TEST_254, MarkedText(254)},
        {IDS_TEST_255, MarkedText(255)},
        {IDS_TEST_256, MarkedText(256)},
        {IDS_TEST_1100, MarkedText(1100)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nID);
        // Starts filled, to show that the load replaces the old text rather than appending to it.
        CString text("previous");
        EXPECT_TRUE(text.LoadString(c.nID));
        // The conversion reads as far as the terminating null, while GetLength below checks the
        // length that the object reports.
        EXPECT_EQ(c.expected, std::string(text));
        EXPECT_EQ(static_cast<int>(c.expected.size()), text.GetLength());
    }
}

TEST(StringTest, AMissingStringResourceGivesFalseAndTheEmptyText)
{
    // The old text must go even when the load fails.
    CString text("previous");
    EXPECT_FALSE(text.LoadString(IDS_TEST_MISSING));
    EXPECT_TRUE(text.IsEmpty());
}

// Pairs a text with the call that should produce it. The call is wrapped in a function because
// variadic arguments of differing types and number cannot sit in a table.
struct FormatCase
{
    const char* expected;
    std::function<void(CString&)> format;
};

TEST(StringTest, FormatsTheOrdinaryConversions)
{
    // 4294967295 needs %u, as %d would show the same 32 bits as -1. The %lld value is one above
    // the type's minimum, whose digits do not fit a long long literal before the minus is applied.
    const FormatCase cases[] = {
        {"-42", [](CString& s) { s.Format("%d", -42); }},
        {"[   42|42   |00042|+42| 42]",
         [](CString& s) { s.Format("[%5d|%-5d|%05d|%+d|% d]", 42, 42, 42, 42, 42); }},
        {"4294967295", [](CString& s) { s.Format("%u", 4294967295u); }},
        {"ff FF 0xff 000000ff", [](CString& s) { s.Format("%x %X %#x %08x", 255, 255, 255, 255); }},
        {"2147483647 -9223372036854775807",
         [](CString& s) { s.Format("%ld %lld", 2147483647L, -9223372036854775807LL); }},
        {"A[  B|C  ]", [](CString& s) { s.Format("%c[%3c|%-3c]", 'A', 'B', 'C'); }},
        {"abc[  abc|abc  |ab](null)",
         [](CString& s)
         {
             // The precision in %.2s cuts "abc" to "ab". The cast passes the null as the pointer
             // type that %s reads.
             s.Format("%s[%5s|%-5s|%.2s]%s", "abc", "abc", "abc", "abc",
                      static_cast<const char*>(nullptr));
         }},
        {"100% of 7 = 7", [](CString& s) { s.Format("100%% of %d = %s", 7, "7"); }},
        {"Connected to Dev-3", [](CString& s) { s.Format("Connected to %s-%d", "Dev", 3); }},
        {"", [](CString& s) { s.Format("%s", ""); }},
        // Widths and precisions given as arguments; a negative width is
        // the '-' flag with its magnitude.
        {"[   42|42   |  0xff]",
         [](CString& s) { s.Format("[%*d|%*d|%#*x]", 5, 42, -5, 42, 6, 255); }},
        {"[ab|  3.14]", [](CString& s) { s.Format("[%.*s|%*.*f]", 2, "abc", 6, 2, 3.14159); }},
    };
    for (const FormatCase& c : cases)
    {
        CString text("previous");
        c.format(text);
        EXPECT_STREQ(c.expected, text);
    }
}

TEST(StringTest, FormatsFixedNotationWithWidthsAndFlags)
{
    // 2.5 and 26.25 are exact in binary, so they are true ties and show rounding away from zero: 3
    // and 26.3, where ties to even would give 2 and 26.2. -0.04 keeps its sign when it rounds to
    // zero, the 0 flag pads nan with spaces, and 26.8499985f is still below 26.85 when widened,
    // which gives 26.8.
    const FormatCase cases[] = {
        {"3", [](CString& s) { s.Format("%.0f", 2.5); }},
        {"26.3", [](CString& s) { s.Format("%.1f", 26.25); }},
        {"-0.0", [](CString& s) { s.Format("%.1f", -0.04); }},
        {"1.500000", [](CString& s) { s.Format("%f", 1.5); }},
        {"[   3.1|3.1   |-003.1|+2.0| 2.0|+002.0]",
         [](CString& s)
         {
             // The sign counts towards the width and the zeros go after it: -3.14159 under %06.1f
             // is "-003.1", six characters.
             s.Format("[%6.1f|%-6.1f|%06.1f|%+.1f|% .1f|%+06.1f]", 3.14159, 3.14159, -3.14159, 2.0,
                      2.0, 2.0);
         }},
        {"[   3.1|3.1   ]", [](CString& s) { s.Format("[%*.1f|%*.1f]", 6, 3.14159, -6, 3.14159); }},
        {"[  nan|  -inf|inf]",
         [](CString& s) { s.Format("[%05.1f|%6.1f|%.1f]", std::nan(""), -HUGE_VAL, HUGE_VAL); }},
        {"Tobj1 26.8 C, 26%",
         [](CString& s) { s.Format("Tobj1 %.1f C, %d%%", static_cast<double>(26.8499985f), 26); }},
    };
    for (const FormatCase& c : cases)
    {
        CString text;
        c.format(text);
        EXPECT_STREQ(c.expected, text);
    }
}
}  // namespace
