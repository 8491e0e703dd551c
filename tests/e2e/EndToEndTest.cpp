// DuvantelExample.exe against the device simulator, registered in the run
// prefix as the real component would be, driven from outside the process
// with real keyboard and mouse input.
#include "DesktopDriver.h"
#include "SimulatorTrace.h"

#include <resource.h>
#include <ui/MessageTexts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Drives the real program from outside: each test starts it with its own faults and trace file,
// works it with mouse and keyboard, and reads captions, control texts and bars back from its
// windows. Both paths are set in main before the tests run, and the simulator is registered there
// as well. The fixture holds the process and the main window; Launch must come first in a test,
// since the helpers rely on hMain. After the exit, the trace shows the order in which the
// component was shut down.
extern std::string programPath;  // DuvantelExample.exe
extern std::string workFolder;   // for the traces

namespace
{
constexpr char kMainCaption[] = "DuvantelExample";
constexpr char kAboutCaption[] = "About DuvantelExample";
// Fixed limits, so that the labels and bar ends are known.
constexpr char kLimits[] = "tobj1min=-20;tobj1max=120;tambmin=-20;tambmax=85";

class EndToEnd : public ::testing::Test
{
protected:
    void Launch(const std::string& faults)
    {
        const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        tracePath = workFolder + "\\" + pInfo->name() + ".trace";
        ::DeleteFileA(tracePath.c_str());
        ASSERT_TRUE(program.Start(programPath, {{"DUVANTEL_SIM_TRACE", tracePath},
                                                {"DUVANTEL_SIM_SEED", "7"},
                                                {"DUVANTEL_SIM_FAULTS", faults}}));
        ASSERT_TRUE(
            WaitUntil([&] { return (hMain = program.FindDialog(kMainCaption)) != nullptr; }, 30000))
            << "the main dialog did not open";
        BringToFront(hMain);
        ASSERT_TRUE(Answers(hMain)) << "the main dialog does not answer";
    }

    void TearDown() override
    {
        // Runs after a failed ASSERT_ too, so a program that a test left open is ended here and
        // cannot get in the way of the next test.
        if (program.Running())
        {
            ADD_FAILURE() << "the program was still running at the end of the test";
            program.Kill();
        }
    }

    HWND Control(int nID) const { return ::GetDlgItem(hMain, nID); }
    std::string Text(int nID) const { return ControlText(hMain, nID); }
    void Click(int nID) { ClickAtCentre(Control(nID)); }

    // The one message box open now, or null after the time-out.
    HWND WaitForMessageBox()
    {
        HWND hBox = nullptr;
        WaitUntil(
            [&]
            {
                auto boxes = program.MessageBoxes({hMain});
                hBox = boxes.empty() ? nullptr : boxes.front();
                return hBox != nullptr;
            });
        return hBox;
    }

    // The message box's text, and whether it shows an icon.
    static std::string BoxText(HWND hBox) { return WindowText(::GetDlgItem(hBox, 0xFFFF)); }
    static bool BoxHasIcon(HWND hBox)
    {
        HWND hIcon = ::GetDlgItem(hBox, 0x0440);
        // The handle is tested before it is used. A control that exists but is hidden or holds no
        // icon counts as no icon.
        return hIcon != nullptr && ::IsWindowVisible(hIcon) &&
               ::SendMessageA(hIcon, STM_GETICON, 0, 0) != 0;
    }

    void CloseAndWait()
    {
        BringToFront(hMain);
        Click(IDOK);
        EXPECT_TRUE(program.WaitForExit(20000)) << "the program did not end after Close";
    }

    ProgramUnderTest program;
    HWND hMain = nullptr;
    std::string tracePath;
};

bool ParseNumber(const std::string& text, double& value)
{
    char* pEnd = nullptr;
    value = std::strtod(text.c_str(), &pEnd);
    // strtod must use up the whole text: "54.0" is a number, while "---" stops at its first
    // character. An empty text also ends at the terminator and so is refused separately.
    return !text.empty() && *pEnd == '\0';
}
}  // namespace

TEST_F(EndToEnd, TypicalRunReadsLiveValuesAndEndsInOrder)
{
    Launch(kLimits);
    EXPECT_EQ(Text(IDC_STATUS), "Disconnected");

    Click(IDC_CONNECT);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) != "Disconnected"; }));
    EXPECT_EQ(Text(IDC_STATUS), "Connected to Duvantel TS-2 Thermometer");

    Click(IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_START) == "&Stop"; }));
    // The labels show the limits as the program writes them: the lower as it
    // is, the upper plus one half, both without decimals.
    EXPECT_EQ(Text(IDC_TOBJ1_MIN), "-20");
    EXPECT_EQ(Text(IDC_TOBJ1_MAX), "121");
    EXPECT_EQ(Text(IDC_TAMB_MIN), "-20");
    EXPECT_EQ(Text(IDC_TAMB_MAX), "86");
    EXPECT_EQ(BarRange(Control(IDC_TOBJ1_BAR)), std::make_pair(-20, 120));
    EXPECT_EQ(BarRange(Control(IDC_TAMB_BAR)), std::make_pair(-20, 85));

    const struct
    {
        int nValue, nBar;
        double fLower, fUpper;
    } channels[] = {{IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR, -20, 120},
                    {IDC_TAMB_VALUE, IDC_TAMB_BAR, -20, 85}};
    // Each tick changes the readings: a channel's text, its bar, and its text
    // again, the same, make one sample, checked; the samples go on until
    // Tobj1 has shown three readings and Tamb two.
    std::set<std::string> seen[2];
    const bool bChanged = WaitUntil(
        [&]
        {
            for (int i = 0; i < 2; ++i)
            {
                const std::string text = Text(channels[i].nValue);
                const int nPosition = BarPosition(Control(channels[i].nBar));
                if (Text(channels[i].nValue) != text || seen[i].count(text) != 0)
                    continue;
                if (text.empty() && seen[i].empty())
                    continue;  // before the first tick
                double value = 0;
                EXPECT_TRUE(ParseNumber(text, value)) << "not a reading: \"" << text << "\"";
                EXPECT_GE(value, channels[i].fLower);
                EXPECT_LE(value, channels[i].fUpper);
                // The bar truncates the reading, the text rounds it: 53.96
                // shows as 54.0 with the bar at 53.
                EXPECT_LE(std::abs(nPosition - value), 1.0)
                    << "bar " << nPosition << " for " << text;
                seen[i].insert(text);
            }
            return seen[0].size() >= 3 && seen[1].size() >= 2;
        },
        15000);
    EXPECT_TRUE(bChanged) << "the readings did not change from tick to tick: Tobj1 showed "
                          << seen[0].size() << " readings, Tamb " << seen[1].size();

    Click(IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_START) == "&Start"; }));

    // Esc does not close the main dialog: once the Tab sent after it has
    // moved the focus, Esc has been handled.
    BringToFront(hMain);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(InputHandled(program.ThreadId())) << "the program did not handle Esc and Tab";
    EXPECT_TRUE(::IsWindowVisible(hMain)) << "Esc closed the main dialog";

    // The About box, from the system menu: its last item.
    PressWithAlt(VK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return FindPopupMenu(program.ProcessId()) != nullptr; }))
        << "Alt+Space did not open the system menu";
    PressKey(VK_UP);
    PressKey(VK_RETURN);
    HWND hAbout = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (hAbout = program.FindDialog(kAboutCaption)) != nullptr; }))
        << "the About box did not open";
    EXPECT_FALSE(::IsWindowEnabled(hMain));
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return program.FindDialog(kAboutCaption) == nullptr; }))
        << "Esc did not close the About box";
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(hMain) != FALSE; }));
    EXPECT_TRUE(::IsWindowVisible(hMain)) << "Esc in the About box reached the main dialog";

    // Alt+F4 ends the program.
    BringToFront(hMain);
    PressWithAlt(VK_F4);
    ASSERT_TRUE(program.WaitForExit(20000)) << "Alt+F4 did not end the program";

    // The exit order, from the simulator's trace.
    SimulatorTrace trace(tracePath);
    const std::vector<std::string> expected = {
        "Module#1 Halt(0)",     "Module#1 Close(-1)",  "Module#1 destroyed", "Runtime#1 created",
        "Runtime#1 Shutdown()", "Runtime#1 destroyed", "dll detach",
    };
    EXPECT_EQ(trace.Order(expected), expected) << trace.Dump();
    EXPECT_EQ(trace.Count("Shutdown()"), 1);
    EXPECT_TRUE(trace.NothingAfter("dll detach")) << trace.Dump();
}

TEST_F(EndToEnd, AReadFaultShowsDashesWhileTheOtherChannelGoesOn)
{
    // Tobj1's register fails from its third read on.
    Launch(std::string(kLimits) + ";fail=ReadRaw(7)@3");
    Click(IDC_CONNECT);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).rfind("Connected to ", 0) == 0; }));
    Click(IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_TOBJ1_VALUE) == "---"; }))
        << "Tobj1 shows " << Text(IDC_TOBJ1_VALUE);
    EXPECT_EQ(BarPosition(Control(IDC_TOBJ1_BAR)), -20) << "the bar stands at its lower limit";
    // Tobj1 stays at dashes while Tamb shows two readings at least.
    std::set<std::string> ambient;
    const bool bAmbientChanged = WaitUntil(
        [&]
        {
            EXPECT_EQ(Text(IDC_TOBJ1_VALUE), "---");
            const std::string text = Text(IDC_TAMB_VALUE);
            double value = 0;
            EXPECT_TRUE(ParseNumber(text, value)) << text;
            ambient.insert(text);
            return ambient.size() >= 2;
        },
        10000);
    EXPECT_TRUE(bAmbientChanged) << "Tamb stopped changing: it showed only " << *ambient.begin();
    EXPECT_TRUE(program.MessageBoxes({hMain}).empty()) << "polling shows no message box";
    CloseAndWait();
}

// One run covers three failures in a row: fail=Open@2x1 spares the first Open, so Connect works
// once, for the Start with the empty scan, and fails the second time.
TEST_F(EndToEnd, EachFailureShowsItsMessageBox)
{
    // Scan hands back an empty string: the limits cannot be read.
    Launch("scan=empty;fail=Open@2x1");

    // Start before Connect.
    Click(IDC_START);
    HWND hBox = WaitForMessageBox();
    ASSERT_NE(hBox, nullptr);
    EXPECT_EQ(WindowText(hBox), kMessageCaption);
    EXPECT_EQ(BoxText(hBox), kNoConnectionText);
    EXPECT_FALSE(BoxHasIcon(hBox));
    EXPECT_EQ(::GetWindow(hBox, GW_OWNER), hMain);
    PressKey(VK_RETURN);
    // Mouse and keyboard input goes to the window in front, so the box has to be gone before the
    // next click on the main dialog.
    ASSERT_TRUE(WaitUntil([&] { return program.MessageBoxes({hMain}).empty(); }));

    // A good Connect, then Start with the empty scan.
    BringToFront(hMain);
    Click(IDC_CONNECT);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).rfind("Connected to ", 0) == 0; }));
    Click(IDC_START);
    hBox = WaitForMessageBox();
    ASSERT_NE(hBox, nullptr);
    EXPECT_EQ(WindowText(hBox), kMessageCaption);
    EXPECT_EQ(BoxText(hBox), kNoDataText);
    EXPECT_TRUE(BoxHasIcon(hBox));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return program.MessageBoxes({hMain}).empty(); }));
    EXPECT_EQ(Text(IDC_START), "&Start");

    // Connect again: the second Open fails.
    BringToFront(hMain);
    Click(IDC_CONNECT);
    hBox = WaitForMessageBox();
    ASSERT_NE(hBox, nullptr);
    EXPECT_EQ(BoxText(hBox), kCannotConnectText);
    EXPECT_TRUE(BoxHasIcon(hBox));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return program.MessageBoxes({hMain}).empty(); }));
    // The earlier, good connection does not outlive the failed second attempt.
    EXPECT_EQ(Text(IDC_STATUS), "Disconnected");
    CloseAndWait();
}

TEST_F(EndToEnd, MnemonicsWorkTheButtons)
{
    Launch(kLimits);
    PressWithAlt('C');
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).rfind("Connected to ", 0) == 0; }))
        << "Alt+C did not connect";
    PressWithAlt('S');
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_START) == "&Stop"; })) << "Alt+S did not start";
    // Waits for a first reading, so that Alt+D ends a polling run that is really under way.
    ASSERT_TRUE(WaitUntil([&] { return !Text(IDC_TOBJ1_VALUE).empty(); }));
    PressWithAlt('D');
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == "Disconnected"; }))
        << "Alt+D did not disconnect";
    EXPECT_EQ(Text(IDC_START), "&Start");
    CloseAndWait();
}
