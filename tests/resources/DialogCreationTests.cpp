// The dialog manager builds both dialogs from the module's templates: every
// control comes up with its class and text, in template order, and the About
// box's icon control finds the application icon by its number.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "TextFormat.h"
#include "resource.h"

namespace
{

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

std::wstring WindowText(HWND window)
{
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

std::wstring ClassOf(HWND window)
{
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

// One line per child window, first created first. An icon control is
// described by whether it shows an icon: its text is the icon's name.
std::string DescribeChildren(HWND dialog)
{
    std::vector<std::string> lines;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        std::wstring windowClass = ClassOf(child);
        std::string line = "id " + std::to_string(LOWORD(GetDlgCtrlID(child))) + " " +
                           Utf8(windowClass) + " ";
        LONG style = GetWindowLongW(child, GWL_STYLE);
        if (lstrcmpiW(windowClass.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
        {
            bool hasIcon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
            line += hasIcon ? "showing an icon" : "without an icon";
        }
        else
        {
            line += Quoted(WindowText(child));
        }
        lines.push_back(line);
    }
    return Lines(lines);
}

struct CreationCase
{
    const char* name;
    WORD id;
    const char* expected;
};

const CreationCase kCases[] = {
    {"MainDialog", IDD_EXAMPLE_DIALOG,
     "id 3 Button \"&Connect\"\n"
     "id 4 Button \"&Disconnect\"\n"
     "id 5 Button \"&Start\"\n"
     "id 1 Button \"Close\"\n"
     "id 1003 Static \"0\"\n"
     "id 1004 Static \"50\"\n"
     "id 1002 msctls_progress32 \"Progress1\"\n"
     "id 65535 Static \"Tobj1\"\n"
     "id 1005 Edit \"\"\n"
     "id 1010 Static \"0\"\n"
     "id 1011 Static \"50\"\n"
     "id 1012 msctls_progress32 \"Progress1\"\n"
     "id 65535 Static \"Tamb\"\n"
     "id 1013 Edit \"\"\n"
     "id 1015 Static \"Disconnected\"\n"
     "id 65535 Static \"Status:\"\n"},
    {"AboutBox", IDD_ABOUTBOX,
     "id 65535 Static showing an icon\n"
     "id 65535 Static \"DuvantelExample Version 1.0\"\n"
     "id 65535 Static \"Copyright (C) 2026\"\n"
     "id 1 Button \"OK\"\n"},
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const CreationCase& creation, std::ostream* out)
{
    *out << creation.name;
}

class DialogCreationTest : public testing::TestWithParam<CreationCase>
{
};

TEST_P(DialogCreationTest, ControlsComeUpInTemplateOrder)
{
    // The main dialog's bars need the progress class, which the program's
    // framework registers before it creates a dialog.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));

    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(GetParam().id),
                                     nullptr, QuietDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "CreateDialogParam failed, error " << GetLastError();
    std::string actual = DescribeChildren(dialog);
    DestroyWindow(dialog);
    EXPECT_EQ(GetParam().expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Resources, DialogCreationTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CreationCase>& row)
                         { return std::string(row.param.name); });

}  // namespace
