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
        // Named after the running test, so that tests do not overwrite each other's trace; an old
        // one is deleted so that its lines cannot count for this run.
        tracePath = workFolder + "\\" + pInfo->name() + ".trace";
        ::DeleteFileA(tracePath.c_str());
        ASSERT_TRUE(program.Start(programPath, {{"DUVANTEL_SIM_TRACE", tracePath},
                                                {"DUVANTEL_SIM_SEED", "7"},
                                                {"DUVANTEL_SIM_FAULTS", faults}}));
        // The assignment is inside the condition: hMain takes each result until a window is found,
        // and stays null if the 30 seconds run out.
        ASSERT_TRUE(
            WaitUntil([&] { return (hMain = program.FindDialog(kMainCaption)) != nullptr; }, 30000))
            << "the main dialog did not open";
        BringToFront(hMain);
        ::Sleep(300);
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
    // Waits for any change and compares afterwards, so a wrong name shows in the failure at once
    // instead of as a time-out.
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) != "Disconnected"; }));
    EXPECT_EQ(Text(IDC_STATUS), "Connected to Duvantel TS-2 Thermometer");

    Click(IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_START) == "&Stop"; }));
    // The labels show the limits as the program writes them: the lower as it
    // is, the upper plus one half, both without decimals.
    EXPECT_EQ(Text(IDC_TOBJ1_MIN), "-20");
    // 120 plus one half is 120.5, shown as 121: the half is rounded away from zero. Rounding to
    // even would give 120; the 85.5 below gives 86 either way.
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
    std::set<std::string> seen[2];
    // Seven samples, each after a wait longer than the program's 500 ms polling period, so that a
    // new tick can fall between two samples.
    for (int nSample = 0; nSample < 7; ++nSample)
    {
        ::Sleep(600);
        for (int i = 0; i < 2; ++i)
        {
            const std::string text = Text(channels[i].nValue);
            double value = 0;
            EXPECT_TRUE(ParseNumber(text, value)) << "not a reading: \"" << text << "\"";
            EXPECT_GE(value, channels[i].fLower);
            EXPECT_LE(value, channels[i].fUpper);
            // The bar truncates the reading, the text rounds it: 53.96 shows
            // as 54.0 with the bar at 53.
            const int nPosition = BarPosition(Control(channels[i].nBar));
            // 53.96 gives 54.0 against 53, a difference of exactly 1.0, which is why the limit is
            // inclusive.
            EXPECT_LE(std::abs(nPosition - value), 1.0) << "bar " << nPosition << " for " << text;
            seen[i].insert(text);
        }
    }
    EXPECT_GE(seen[0].size(), 3u) << "Tobj1 did not change from tick to tick";
    EXPECT_GE(seen[1].size(), 2u) << "Tamb did not change from tick to tick";

    Click(IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_START) == "&Start"; }));

    // Esc does not close the main dialog.
    BringToFront(hMain);
    PressKey(VK_ESCAPE);
    ::Sleep(500);
    EXPECT_TRUE(::IsWindowVisible(hMain));

    // The About box, from the system menu: its last item.
    PressWithAlt(VK_SPACE);
    ::Sleep(300);
    // Up in the freshly opened menu goes round from the top to the last item.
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
    // The module has to be halted, closed and destroyed before the runtime is created, and the
    // runtime gone before the DLL is unloaded. The trace is read only after the exit, as "dll
    // detach" comes last.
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
    // Each tick reads this register once, so two ticks can show numbers and the third brings the
    // dashes, about three polling periods after Start.
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_TOBJ1_VALUE) == "---"; }))
        << "Tobj1 shows " << Text(IDC_TOBJ1_VALUE);
    EXPECT_EQ(BarPosition(Control(IDC_TOBJ1_BAR)), -20) << "the bar stands at its lower limit";
    std::set<std::string> ambient;
    for (int nSample = 0; nSample < 5; ++nSample)
    {
        ::Sleep(600);
        EXPECT_EQ(Text(IDC_TOBJ1_VALUE), "---");
        double value = 0;
        EXPECT_TRUE(ParseNumber(Text(IDC_TAMB_VALUE), value)) << Text(IDC_TAMB_VALUE);
        ambient.insert(Text(IDC_TAMB_VALUE));
    }
    EXPECT_GE(ambient.size(), 2u) << "Tamb stopped changing";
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
