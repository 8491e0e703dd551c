// The main dialog's system commands: those whose low 16 bits lie in
// 0x0010..0x001F open the About box and go no further; every other one goes
// on to default processing with both parameters unchanged.
#include "AboutProbe.h"

#include <CallLog.h>
#include <DialogHarness.h>

#include "resource.h"

namespace
{
struct SysCommandCase
{
    const char* name;
    WPARAM nCommand;
    std::vector<std::string> expected;
};

// The marker is posted right after the command: it is handled inside the
// About box's loop when the box opened, so the box is found open after it.
const SysCommandCase kSysCommandCases[] = {
    {"AboutCommand", 0x0010, {"marker(main dialog)", "About box open"}},
    {"AboutCommandWithLowBitsSet", 0x001F, {"marker(main dialog)", "About box open"}},
    {"AboutCommandWithHighBitsSet", 0xABCD0013, {"marker(main dialog)", "About box open"}},
    {"JustBelowAbout",
     0x000F,
     {"default WM_SYSCOMMAND(main dialog, 0x000F, 0x00ABCDEF)", "marker(main dialog)",
      "no About box"}},
    {"JustAboveAbout",
     0x0020,
     {"default WM_SYSCOMMAND(main dialog, 0x0020, 0x00ABCDEF)", "marker(main dialog)",
      "no About box"}},
};

void PrintTo(const SysCommandCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class SysCommand : public DialogTest, public ::testing::WithParamInterface<SysCommandCase>
{
};
}  // namespace

TEST_P(SysCommand, OpensTheAboutBoxOrGoesToDefaultProcessing)
{
    ExampleDlgUnderTest dlg;
    DefaultProcessingSpy spy(&dlg.m_hWnd);
    ASSERT_TRUE(spy.Installed());
    UiScript script;
    HWND hAbout = nullptr;
    script.Wait("dialog", [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("post the command and a marker",
            [&]
            {
                ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, GetParam().nCommand, 0x00ABCDEF);
                ::PostMessageA(dlg.m_hWnd, DefaultProcessingSpy::kMarker, 0, 0);
            })
        .Wait("marker handled", [] { return !CallLog::Get().Filtered({"marker"}).empty(); })
        .Do("look for the About box, close it",
            [&]
            {
                hAbout = FindAboutBox(dlg.m_hWnd);
                CallLog::Get().Add(hAbout ? "About box open" : "no About box");
                if (hAbout)
                    ClickButton(hAbout, IDOK);
            })
        .Wait("no About box", [&] { return FindAboutBox(dlg.m_hWnd) == nullptr; })
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(GetParam().expected, CallLog::Get().Entries());
}

INSTANTIATE_TEST_SUITE_P(About, SysCommand, ::testing::ValuesIn(kSysCommandCases),
                         [](const ::testing::TestParamInfo<SysCommandCase>& row)
                         { return std::string(row.param.name); });

// The default processing is the system's: Close from the system menu ends
// the dialog as the close box does.
TEST_F(DialogTest, SystemCloseCommandGoesThroughDefaultProcessingAndEndsWithIdcancel)
{
    ExampleDlgUnderTest dlg;
    DefaultProcessingSpy spy(&dlg.m_hWnd);
    ASSERT_TRUE(spy.Installed());
    UiScript script;
    // The last wait never holds: the dialog must end before it times out.
    script.Wait("dialog", [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("system menu Close",
            [&] { ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0x00120034); })
        .Wait("the dialog to end", [] { return false; });
    AfxGetThread()->m_pMainWnd = &dlg;
    script.Start();
    const INT_PTR nResult = dlg.DoModal();
    script.Stop();
    DrainQuitMessage();
    EXPECT_EQ(script.TimedOutOn(), "");
    EXPECT_EQ(nResult, IDCANCEL);
    const std::vector<std::string> expected = {
        "default WM_SYSCOMMAND(main dialog, 0xF060, 0x00120034)"};
    EXPECT_SEQUENCE(expected, CallLog::Get().Entries());
}
