// While the About box is open its modal loop runs the main dialog's polling
// timer: the readings go on behind the box.
#include "AboutProbe.h"

#include <CallLog.h>
#include <DialogHarness.h>

#include "resource.h"

#include <algorithm>

namespace
{
// Counts entries equal to the whole string, argument included, over everything logged so far. A
// caller that wants only new readings has to subtract an earlier count.
size_t CountOf(const std::string& entry)
{
    const auto& entries = CallLog::Get().Entries();
    return static_cast<size_t>(std::count(entries.begin(), entries.end(), entry));
}
}  // namespace

TEST_F(DialogTest, PollingGoesOnBehindTheAboutBox)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    HWND hAbout = nullptr;
    size_t nReadsAtOpen = 0;
    bool bMainDisabledWhileReading = false;
    int nBarWhileOpen = -1;
    // 16001 counts of 0.02 K are 46.87 degrees Celsius.
    const USHORT nRawBehindTheBox = 16001;
    script.Wait("dialog", [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("connected",
              [&] { return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor"; })
        .Do("Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); })
        .Wait("a first reading",
              [&] { return dlg.m_nTimer != 0 && !ItemText(dlg.m_hWnd, IDC_TOBJ1_VALUE).empty(); })
        .Do("open the About box",
            [&] { ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); })
        .Wait("About box", [&] { return (hAbout = FindAboutBox(dlg.m_hWnd)) != nullptr; })
        .Do("the device reads otherwise now",
            [&]
            {
                CallLog::Get().Add("About box open");
                // The baseline for the next wait: with 3 reads logged here, that wait needs at
                // least 5.
                nReadsAtOpen = CountOf("Module1.ReadRaw(7)");
                fake.script.steadyRaw[7] = nRawBehindTheBox;
            })
        .Wait("two ticks behind the box, the new value shown",
              [&]
              {
                  // The count shows that the timer kept running, the text that the new value also
                  // reached the dialog. 46.87 is shown to one decimal, hence "46.9", while the bar
                  // checked later stands at the whole degree, 46.
                  return CountOf("Module1.ReadRaw(7)") >= nReadsAtOpen + 2 &&
                         ItemText(dlg.m_hWnd, IDC_TOBJ1_VALUE) == "46.9";
              })
        .Do("OK",
            [&]
            {
                // Sampled before the click, because closing the box enables the main dialog again
                // and destroys the box's window.
                bMainDisabledWhileReading = !::IsWindowEnabled(dlg.m_hWnd) &&
                                            ::IsWindowVisible(hAbout);
                nBarWhileOpen = BarPosition(dlg.m_hWnd, IDC_TOBJ1_BAR);
                // Logged before the click, so that readings taken after the box has closed stay
                // out of the range checked below.
                CallLog::Get().Add("About box closing");
                ClickButton(hAbout, IDOK);
            })
        .Wait("About box gone", [&] { return !::IsWindow(hAbout); })
        .Do("Stop", [&] { ClickButton(dlg.m_hWnd, IDC_START); })
        .Wait("stopped", [&] { return dlg.m_nTimer == 0; })
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    dlg.Disconnect();

    EXPECT_TRUE(bMainDisabledWhileReading) << "the readings came while the box was open";
    EXPECT_EQ(nBarWhileOpen, 46);
    // Between opening and closing the box: whole ticks, each reading Tobj1
    // then Tamb, and at least two of them.
    const std::vector<std::string> log = CallLog::Get().Filtered({"About box", "Module1.ReadRaw"});
    const auto open = std::find(log.begin(), log.end(), "About box open");
    const auto closing = std::find(log.begin(), log.end(), "About box closing");
    // The range built next is valid only if both entries exist in this order, so the test stops
    // here otherwise.
    ASSERT_TRUE(open != log.end() && closing != log.end() && open < closing);
    const std::vector<std::string> behindTheBox(open + 1, closing);
    std::vector<std::string> expectedTicks;
    // The division rounds down, so a half-finished tick fails: 5 entries give 2 expected pairs, 4
    // entries against 5. With no readings at all, 2 pairs are still expected and the comparison
    // fails too.
    for (size_t i = 0; i < std::max<size_t>(2, behindTheBox.size() / 2); ++i)
    {
        expectedTicks.push_back("Module1.ReadRaw(7)");
        expectedTicks.push_back("Module1.ReadRaw(6)");
    }
    EXPECT_SEQUENCE(expectedTicks, behindTheBox);
}
