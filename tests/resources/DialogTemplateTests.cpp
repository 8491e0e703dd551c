// Both dialog templates as the resource compiler wrote them, compared field
// by field with tables of what the dialogs must be.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <vector>

#include "DialogTemplate.h"
#include "ModuleResources.h"
#include "TextFormat.h"
#include "resource.h"

namespace
{

// The dialog manager's predefined classes, as ordinals.
const TemplateName kButton = TemplateName::Ordinal(0x0080);
const TemplateName kEdit = TemplateName::Ordinal(0x0081);
const TemplateName kStatic = TemplateName::Ordinal(0x0082);
const TemplateName kProgress = TemplateName::Text(L"msctls_progress32");

// Not for empty text: Text(L"") would be described as a quoted text, while the parser yields
// "none". Use kNoText there.
TemplateName Text(const wchar_t* text)
{
    return TemplateName::Text(text);
}

// A control's text may be empty, which the template stores as a lone
// terminator: to the reader that is "no text".
const TemplateName kNoText = TemplateName::None();

// What a dialog's header must hold. Weight, italic and charset are compared for an extended
// template only, because a classic one does not store them.
struct HeaderRow
{
    bool extended;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const wchar_t* caption;
    WORD pointSize;
    WORD weight;
    BYTE italic;
    BYTE charset;
    const wchar_t* typeface;
};

// One expected control. There is no column for help id, extended style or creation data, so a
// control in the resource that has any of these set fails the comparison.
struct ControlRow
{
    DWORD id;
    TemplateName windowClass;
    TemplateName text;
    DWORD style;
    short x, y, cx, cy;
};

// One dialog with its header and its controls in template order. Both tables must describe the
// same resource, the one that `id` names.
struct DialogCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    WORD id;
    HeaderRow header;
    std::vector<ControlRow> controls;
};

// A label that the program never addresses: -1, as a 32-bit identifier in an
// extended template and a 16-bit one in a classic template.
constexpr DWORD kUnaddressedEx = 0xFFFFFFFF;
constexpr DWORD kUnaddressed = 0xFFFF;

// Compared bit for bit with the stored style, so the styles that the resource compiler adds by
// default must be spelled out here as well.
constexpr DWORD kPushButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kLeftLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kRightLabel = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_RIGHT;
constexpr DWORD kBar = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr DWORD kValueBox = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_READONLY |
                            ES_AUTOHSCROLL;

// The order of the rows is part of the check, since the dialog manager creates controls, and tabs
// through them, in template order. Positions and sizes are in dialog units, not pixels. Moving a
// control in the resource script means changing its row here.
const DialogCase kMainDialog = {
    "MainDialog",
    IDD_EXAMPLE_DIALOG,
    {true, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
     WS_EX_APPWINDOW, 0, 0, 434, 234, L"DuvantelExample", 8, 0, 0, DEFAULT_CHARSET,
     L"MS Sans Serif"},
    {
        {IDC_CONNECT, kButton, Text(L"&Connect"), kPushButton, 377, 23, 50, 14},
        {IDC_DISCONNECT, kButton, Text(L"&Disconnect"), kPushButton, 377, 49, 50, 14},
        {IDC_START, kButton, Text(L"&Start"), kPushButton, 377, 76, 50, 14},
        {IDOK, kButton, Text(L"Close"), kPushButton, 163, 213, 50, 14},
        {IDC_TOBJ1_MIN, kStatic, Text(L"0"), kLeftLabel, 93, 103, 18, 8},
        {IDC_TOBJ1_MAX, kStatic, Text(L"50"), kRightLabel, 306, 103, 20, 8},
        {IDC_TOBJ1_BAR, kProgress, Text(L"Progress1"), kBar, 93, 118, 234, 14},
        {kUnaddressedEx, kStatic, Text(L"Tobj1"), kLeftLabel, 7, 121, 19, 8},
        {IDC_TOBJ1_VALUE, kEdit, kNoText, kValueBox, 37, 118, 40, 14},
        {IDC_TAMB_MIN, kStatic, Text(L"0"), kLeftLabel, 93, 154, 18, 8},
        {IDC_TAMB_MAX, kStatic, Text(L"50"), kRightLabel, 306, 154, 20, 8},
        {IDC_TAMB_BAR, kProgress, Text(L"Progress1"), kBar, 93, 169, 234, 14},
        {kUnaddressedEx, kStatic, Text(L"Tamb"), kLeftLabel, 7, 172, 19, 8},
        {IDC_TAMB_VALUE, kEdit, kNoText, kValueBox, 37, 170, 40, 14},
        {IDC_STATUS, kStatic, Text(L"Disconnected"), kLeftLabel, 75, 41, 251, 8},
        {kUnaddressedEx, kStatic, Text(L"Status:"), kLeftLabel, 19, 40, 23, 8},
    },
};

// A classic template, so the three zeros after the point size (weight, italic, charset) are
// fillers that the header description does not print.
const DialogCase kAboutBox = {
    "AboutBox",
    IDD_ABOUTBOX,
    {false, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 235, 55,
     L"About DuvantelExample", 8, 0, 0, 0, L"MS Sans Serif"},
    {
        // The icon control names the icon resource by number.
        {kUnaddressed, kStatic, TemplateName::Ordinal(IDR_MAINFRAME),
         WS_CHILD | WS_VISIBLE | SS_ICON, 11, 17, 20, 20},
        {kUnaddressed, kStatic, Text(L"DuvantelExample Version 1.0"),
         WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 40, 10, 119, 8},
        {kUnaddressed, kStatic, Text(L"Copyright (C) 2026"),
         WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 40, 25, 119, 8},
        {IDOK, kButton, Text(L"OK"),
         WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 178, 7, 50, 14},
    },
};

// Window class names are matched without regard to case, and windres stores
// them upper-cased, so classes are compared in upper case.
std::string DescribeName(const TemplateName& name, bool isClass)
{
    switch (name.kind)
    {
    case TemplateName::Kind::None:
        return "none";
    case TemplateName::Kind::Ordinal:
        return "ordinal " + Hex(name.ordinal, 4);
    case TemplateName::Kind::Text:
    {
        // Works on a copy, and folds case for classes only: a caption or control text that differs
        // just in case still fails.
        std::wstring text = name.text;
        if (isClass)
        {
            for (wchar_t& c : text)
                c = static_cast<wchar_t>(std::towupper(c));
        }
        return Quoted(text);
    }
    }
    return "?";
}

// Writes one field per line, so that a failed comparison shows which field differs. The expected
// and the actual template both pass through here, which leaves their values as the only possible
// source of a difference.
std::string DescribeHeader(const DialogTemplate& t)
{
    std::vector<std::string> lines;
    if (t.extended)
    {
        lines.push_back("form: extended, version " + std::to_string(t.version) + ", signature " +
                        Hex(t.signature, 4));
        lines.push_back("help id: " + std::to_string(t.helpId));
    }
    else
    {
        lines.push_back("form: classic");
    }
    lines.push_back("style: " + Hex(t.style));
    lines.push_back("extended style: " + Hex(t.exStyle));
    lines.push_back("position: " + std::to_string(t.x) + ", " + std::to_string(t.y));
    lines.push_back("size: " + std::to_string(t.cx) + " x " + std::to_string(t.cy));
    lines.push_back("menu: " + DescribeName(t.menu, false));
    lines.push_back("class: " + DescribeName(t.windowClass, true));
    lines.push_back("caption: " + Quoted(t.caption));
    // Point size and typeface are in both forms; the other three font fields exist in the extended
    // form alone.
    if (t.hasFont)
    {
        std::string font = "font: " + std::to_string(t.pointSize) + " pt " + Quoted(t.typeface);
        if (t.extended)
        {
            font += ", weight " + std::to_string(t.weight) + ", italic " +
                    std::to_string(t.italic) + ", charset " + std::to_string(t.charset);
        }
        lines.push_back(font);
    }
    else
    {
        lines.push_back("font: none");
    }
    lines.push_back("controls: " + std::to_string(t.itemCount));
    return Lines(lines);
}

// Describes one control on one line, so a missing or swapped control shows up as whole lines in
// the diff. The number counts from 1, like the item number in the parser's error text.
std::string DescribeItem(size_t index, const DialogItem& item, bool extended)
{
    std::string line = std::to_string(index + 1) + ": id " + std::to_string(item.id) + ", class " +
                       DescribeName(item.windowClass, true) + ", text " +
                       DescribeName(item.text, false) + ", style " + Hex(item.style) +
                       ", extended style " + Hex(item.exStyle);
    if (extended)
        line += ", help id " + std::to_string(item.helpId);
    line += ", at " + std::to_string(item.x) + "," + std::to_string(item.y) + " size " +
            std::to_string(item.cx) + "x" + std::to_string(item.cy) + ", creation data " +
            std::to_string(item.creationDataSize);
    return line;
}

std::string DescribeItems(const std::vector<DialogItem>& items, bool extended)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < items.size(); ++i)
        lines.push_back(DescribeItem(i, items[i], extended));
    return Lines(lines);
}

// The template that the rows describe. Whatever the rows leave out (help
// identifiers, extended styles, creation data, menu and class) is empty.
DialogTemplate ExpectedTemplate(const DialogCase& dialog)
{
    const HeaderRow& h = dialog.header;
    DialogTemplate t;
    t.extended = h.extended;
    if (h.extended)
    {
        // The same pair of words by which ParseDialogTemplate recognises the extended form. A
        // classic template has neither, so both stay 0.
        t.version = 1;
        t.signature = 0xFFFF;
    }
    t.style = h.style;
    t.exStyle = h.exStyle;
    // Derived from the rows, 16 for the main dialog and 4 for the About box, so adding a row also
    // raises the expected count in the header.
    t.itemCount = static_cast<WORD>(dialog.controls.size());
    t.x = h.x;
    t.y = h.y;
    t.cx = h.cx;
    t.cy = h.cy;
    t.caption = h.caption;
    // Holds for both tables because each header style includes DS_SETFONT. A case without that bit
    // would need this to depend on the style.
    t.hasFont = true;
    t.pointSize = h.pointSize;
    t.weight = h.weight;
    t.italic = h.italic;
    t.charset = h.charset;
    t.typeface = h.typeface;
    for (const ControlRow& row : dialog.controls)
    {
        DialogItem item;
        item.id = row.id;
        item.windowClass = row.windowClass;
        item.text = row.text;
        item.style = row.style;
        item.x = row.x;
        item.y = row.y;
        item.cx = row.cx;
        item.cy = row.cy;
        t.items.push_back(item);
    }
    return t;
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const DialogCase& dialog, std::ostream* out)
{
    *out << dialog.name;
}

// Parses the real resource and builds the expected template before each test, so the tests
// themselves only compare. The fixture is made anew for every test and case, and nothing carries
// over between them.
class DialogTemplateTest : public testing::TestWithParam<DialogCase>
{
protected:
    void SetUp() override
    {
        const DialogCase& dialog = GetParam();
        m_bytes = FindResourceBytes(GetModuleHandleW(nullptr), RT_DIALOG, dialog.id);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // found and fully parsed template.
        ASSERT_NE(m_bytes.data, nullptr) << "no U.S. English dialog " << dialog.id;
        std::string error;
        ASSERT_TRUE(ParseDialogTemplate(m_bytes.data, m_bytes.size, m_actual, error)) << error;
        m_expected = ExpectedTemplate(dialog);
    }

    // Points into the loaded module's own resource data, so there is nothing to free.
    ResourceBytes m_bytes;
    DialogTemplate m_actual;
    DialogTemplate m_expected;
};

TEST_P(DialogTemplateTest, HeaderMatchesTable)
{
    EXPECT_EQ(DescribeHeader(m_expected), DescribeHeader(m_actual));
}

TEST_P(DialogTemplateTest, ControlsMatchTableInOrder)
{
    // Each side uses its own form flag: if the forms differ, the help id appears on one side only
    // and the lines do not match.
    EXPECT_EQ(DescribeItems(m_expected.items, m_expected.extended),
              DescribeItems(m_actual.items, m_actual.extended));
}

// Nothing may follow the last control but the padding to a DWORD boundary
// that the resource compiler adds.
TEST_P(DialogTemplateTest, LastControlEndsTheResource)
{
    // Checked first because the subtraction below is unsigned and would wrap to a huge number if
    // the template ended past the resource.
    ASSERT_LE(m_actual.parsedSize, m_bytes.size);
    // A template that ends at byte 1001 of a 1004-byte resource leaves 3 bytes and passes; 4 left
    // over could not be mere alignment.
    EXPECT_LT(m_bytes.size - m_actual.parsedSize, 4u)
        << "resource size " << m_bytes.size << ", template ends at " << m_actual.parsedSize;
}

INSTANTIATE_TEST_SUITE_P(Resources, DialogTemplateTest, testing::Values(kMainDialog, kAboutBox),
                         [](const testing::TestParamInfo<DialogCase>& row)
                         { return std::string(row.param.name); });

}  // namespace
