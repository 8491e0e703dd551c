// What a tick does in each state: nothing unless polling with a module,
// a failed read shown on its own channel only, and ticks that were already
// queued when polling ended.
#include "ReadingsTest.h"

#include "ExpectedCalls.h"

#include <algorithm>

namespace
{
// The calls of one whole tick with both channels in range, Tobj1 showing "26.8" and Tamb "26.3",
// each bar at 26. Tests that leave the fake's steady readings alone compare against it.
const std::vector<std::string> kTickOf15000And14970 = expected::SteadyTick();
// What ending a polling connection must log. Clicking Connect while polling is expected to log the
// same calls before those of the new connection.
const std::vector<std::string> kDisconnect = expected::DisconnectPolling(1);
}  // namespace

// A tick before Connect, after Connect but before Start, after Stop and
// after Disconnect: no call, and what is shown stays as it was.
TEST_F(ReadingsTest, TickWhileIdleChangesNothing)
{
    std::vector<std::string> expected, actual;
    // Adds one line to each list. The expected line carries what was shown before the tick and the
    // actual one what is shown after it, so a changed text or bar position makes the two differ,
    // and so does a logged call.
    auto idleTick = [&](const char* pszWhen)
    {
        const std::string before = "Tobj1 " + Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR) + ", Tamb " +
                                   Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR);
        const size_t nMark = Mark();
        Tick();
        const std::string after = "Tobj1 " + Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR) + ", Tamb " +
                                  Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR);
        expected.push_back(std::string(pszWhen) + ": no call, shown " + before);
        // If the tick did make calls, the first of them is named here, which tells in the failure
        // message what went wrong.
        actual.push_back(std::string(pszWhen) + ": " +
                         (LogSince(nMark).empty() ? "no call" : LogSince(nMark).front() + "...") +
                         ", shown " + after);
    };
    UiScript script;
    // The connecting steps are spelled out so that one idle tick fits between the dialog appearing
    // and the click, and another between the connection and Start.
    script
        .Wait("dialog shown",
              [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("tick before Connect", [&] { idleTick("before Connect"); })
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("connected",
              [&] { return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor"; })
        .Do("tick before Start", [&] { idleTick("connected, before Start"); });
    Start(script)
        .Do("tick, then Stop",
            [&]
            {
                // This tick does read. It puts values on the screen that the idle tick after Stop
                // could disturb.
                Tick();
                ClickButton(dlg.m_hWnd, IDC_START);
            })
        .Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
        .Do("tick after Stop", [&] { idleTick("after Stop"); });
    Start(script)
        .Do("tick, then Disconnect",
            [&]
            {
                // Raw 0 and 65535 are out of range on their channels, so this tick replaces the
                // numbers left from the first run with dashes. The check after Disconnect
                // therefore cannot pass on what the earlier run had shown.
                fake.script.steadyRaw = {{7, 0}, {6, 65535}};
                Tick();
                ClickButton(dlg.m_hWnd, IDC_DISCONNECT);
            })
        .Wait("disconnected", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
        .Do("tick after Disconnect", [&] { idleTick("after Disconnect"); });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
    // What the last ticks showed before the idle ones.
    EXPECT_EQ(actual[2], "after Stop: no call, shown Tobj1 \"26.8\" at 26, Tamb \"26.3\" at 26");
    // The idle ticks are recorded in the order before Connect, before Start, after Stop, after
    // Disconnect, so index 3 is the last of them.
    EXPECT_EQ(actual[3], "after Disconnect: no call, shown Tobj1 \"---\" at 0, Tamb \"---\" at 0");
}

// Ticks posted around a Stop or a Disconnect click: the one queued before
// the click reads, the one already queued behind it when the timer was
// killed arrives and does nothing.
TEST_F(ReadingsTest, TickQueuedWhenPollingEndsChangesNothing)
{
    const struct
    {
        const char* pszCase;
        int nButton;
        // The calls expected after those of the first posted tick, up to the end of the log.
        std::vector<std::string> ending;
    } cases[] = {
        {"Stop", IDC_START, expected::StopPolling()},
        {"Disconnect", IDC_DISCONNECT, kDisconnect},
    };
    std::vector<std::string> expected, actual;
    size_t nMark = 0;
    UiScript script;
    for (const auto& endCase : cases)
    {
        // Each round expects its reads from Module1, so a round cannot build on the connection
        // left by the one before it.
        script.Do("start afresh", [&] { StartAfresh(); });
        Connect(script);
        Start(script)
            .Do(std::string("post a tick, ") + endCase.pszCase + ", a tick",
                [&]
                {
                    // The mark comes before the first posted tick, because that tick's reads are
                    // part of what is expected. Its WM_TIMER carries the timer's identifier, 1, as
                    // a system tick would.
                    nMark = Mark();
                    ::PostMessageA(dlg.m_hWnd, WM_TIMER, 1, 0);
                    // The click has to be queued between the two ticks: posted messages are taken
                    // in order, so the first tick still finds polling on and the second finds it
                    // ended.
                    ClickButton(dlg.m_hWnd, endCase.nButton);
                    ::PostMessageA(dlg.m_hWnd, WM_TIMER, 1, 0);
                })
            .Wait("idle", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
            .Do("look",
                [&]
                {
                    expected.push_back(std::string(endCase.pszCase) + ":");
                    // The list holds pointers, so neither vector is copied. The expected calls are
                    // one full tick and then the ending; reads made by the second tick would
                    // appear as extra entries after them.
                    for (const auto* pList : {&kTickOf15000And14970, &endCase.ending})
                    {
                        for (const std::string& entry : *pList)
                            expected.push_back("  " + entry);
                    }
                    actual.push_back(std::string(endCase.pszCase) + ":");
                    for (const std::string& entry : LogSince(nMark))
                        actual.push_back("  " + entry);
                });
    }
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// A failed read shows "---" with its bar at its own lower limit; the other
// channel is read and shown as usual, no box appears and polling goes on.
// The failed read's value would be in range: it is not used.
TEST_F(ReadingsTest, FailedReadShowsDashesOnItsChannelOnly)
{
    // The lower limits differ, -10 and -5, so the bar position after a failed read tells whose
    // limit was used.
    SetLimits(-10.0f, 100.0f, -5.0f, 50.0f);
    const struct
    {
        const char* pszCase;
        // 7 is the register of Tobj1 and 6 that of Tamb.
        LONG nFailingRegister;
        std::vector<std::string> firstTick;
        std::string shown;
    } cases[] = {
        {"Tobj1 fails", 7, expected::Tick(1, -10, "\"---\"", 26, "\"26.3\""),
         "Tobj1 \"---\" at -10, Tamb \"26.3\" at 26"},
        {"Tamb fails", 6, expected::Tick(1, 26, "\"26.8\"", -5, "\"---\""),
         "Tobj1 \"26.8\" at 26, Tamb \"---\" at -5"},
    };
    std::vector<std::string> expected, actual;
    UiScript script;
    Connect(script);
    Start(script).Do(
        "a failing read on each channel, then a good one",
        [&]
        {
            // Both cases run within one polling session, in a single step. The second case thus
            // also shows that the failure in the first did not end polling.
            for (const auto& readCase : cases)
            {
                // One failing result is queued for this register. The first tick uses it up, and
                // the second is expected to get the steady value again. Raw 15000 is about 26.85,
                // within both channels' limits, so if it were used a number would appear instead
                // of the dashes.
                fake.script.reads[readCase.nFailingRegister] = {{E_FAIL, 15000}};
                expected.push_back(std::string(readCase.pszCase) + ":");
                for (const std::string& entry : readCase.firstTick)
                    expected.push_back("  " + entry);
                // Timer 1 and the caption "&Stop" are the signs that polling is still on after the
                // failure.
                expected.push_back("  shown " + readCase.shown + ", timer 1, button \"&Stop\"");
                for (const std::string& entry : kTickOf15000And14970)
                    expected.push_back("  " + entry);

                actual.push_back(std::string(readCase.pszCase) + ":");
                size_t nMark = Mark();
                Tick();
                for (const std::string& entry : LogSince(nMark))
                    actual.push_back("  " + entry);
                actual.push_back(Printf("  shown Tobj1 %s, Tamb %s, timer %u, button \"%s\"",
                                        Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR).c_str(),
                                        Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR).c_str(), dlg.m_nTimer,
                                        ItemText(dlg.m_hWnd, IDC_START).c_str()));
                // The mark moves on so that the good tick's calls are listed by themselves, after
                // the line with what was shown.
                nMark = Mark();
                Tick();
                for (const std::string& entry : LogSince(nMark))
                    actual.push_back("  " + entry);
            }
        });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
    // This looks through the whole log, so a box during connecting or closing would fail the test
    // too.
    EXPECT_EQ(CallLog::Get().Filtered({"MessageBox"}), std::vector<std::string>{});
}

// Connect or Disconnect while polling ends the polling first; ticks then do
// nothing.
TEST_F(ReadingsTest, ConnectOrDisconnectWhilePollingEndsPolling)
{
    // In the Connect row the complete disconnect comes first and the new connection, numbered 2,
    // after it. A connection made before the old one is given up would change the order and fail.
    const struct
    {
        const char* pszCase;
        int nButton;
        std::vector<std::string> calls;
        std::string status;
    } cases[] = {
        {"Disconnect", IDC_DISCONNECT, kDisconnect, "Disconnected"},
        {"Connect", IDC_CONNECT,
         expected::Joined(
             {kDisconnect, expected::SuccessfulConnect(2, "\"Connected to Fake Sensor\"")}),
         "Connected to Fake Sensor"},
    };
    std::vector<std::string> expected, actual;
    size_t nMark = 0;
    UiScript script;
    for (const auto& endCase : cases)
    {
        script.Do("start afresh", [&] { StartAfresh(); });
        Connect(script);
        // The wait after the click asks for both the timer and the status. Connect ends on the
        // same text that the first connection gave, so the text alone would not prove that the
        // click was handled; a timer of 0 alone could be seen before the status is final.
        Start(script)
            .Do(std::string("tick, click ") + endCase.pszCase,
                [&]
                {
                    // This tick comes before the mark: its calls are not compared, but the "26.8"
                    // it leaves on the screen is.
                    Tick();
                    nMark = Mark();
                    ClickButton(dlg.m_hWnd, endCase.nButton);
                })
            .Wait(
                "status", [&]
                { return dlg.m_nTimer == 0 && ItemText(dlg.m_hWnd, IDC_STATUS) == endCase.status; })
            .Do("tick",
                [&]
                {
                    // The mark is not moved before this tick, so calls it made would stand at the
                    // end of the list and fail the comparison.
                    Tick();
                    expected.push_back(std::string(endCase.pszCase) + ":");
                    for (const std::string& entry : endCase.calls)
                        expected.push_back("  " + entry);
                    // The last reading stays on the screen when polling ends; it is not blanked.
                    expected.push_back("  timer 0, button \"&Start\", Tobj1 \"26.8\"");
                    actual.push_back(std::string(endCase.pszCase) + ":");
                    for (const std::string& entry : LogSince(nMark))
                        actual.push_back("  " + entry);
                    actual.push_back(Printf("  timer %u, button \"%s\", Tobj1 \"%s\"", dlg.m_nTimer,
                                            ItemText(dlg.m_hWnd, IDC_START).c_str(),
                                            ItemText(dlg.m_hWnd, IDC_TOBJ1_VALUE).c_str()));
                });
    }
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// Without its bar a channel gets no bar range and is not read while
// polling; the other channel goes on as usual.
TEST_F(ReadingsTest, ChannelWithoutItsBarIsSkipped)
{
    size_t nMark = 0;
    std::string tambShown;
    UiScript script;
    // The bar goes after connecting and before Start, so both the setting of the bar ranges and
    // the tick have to do without it. The mark follows the removal.
    Connect(script).Do("remove the Tamb bar",
                       [&]
                       {
                           ::DestroyWindow(::GetDlgItem(dlg.m_hWnd, IDC_TAMB_BAR));
                           nMark = Mark();
                       });
    Start(script).Do("tick",
                     [&]
                     {
                         Tick();
                         // The text is copied while the dialog is open, because its controls are
                         // gone once RunDialog has returned.
                         tambShown = ItemText(dlg.m_hWnd, IDC_TAMB_VALUE);
                     });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    // With the Tamb bar gone: no range or position reaches it, and the tick
    // ends at the bar it cannot find.
    std::vector<std::string> expected = expected::SuccessfulStart(1);
    // A normal start minus one call: the range for the missing bar. The rest of the start must be
    // unchanged and in the same order.
    expected.erase(
        std::find(expected.begin(), expected.end(), "PBM_SETRANGE32(IDC_TAMB_BAR, 0, 50)"));
    // The first three calls of a tick are Tobj1's read, position and text. Tamb's read would be
    // the fourth, and it must not be made.
    expected::Append(expected, expected::FirstOf(expected::SteadyTick(), 3));
    EXPECT_SEQUENCE(expected, LogSince(nMark));
    EXPECT_EQ(tambShown, "");
}

// A bar looked up before its channel's read and no longer that channel's
// bar after it (gone, renumbered, or moved under another window while the
// component ran the message loop) is not written, nor is its value; the
// other channel goes on as usual.
namespace
{
// One row of the parameterised test: which bar is altered, during which read, in what way, and the
// calls the tick must then make.
struct BarChangedDuringRead
{
    const char* name;
    // Counted from 1: the first read of a tick is Tobj1's, the second Tamb's.
    int nRead;  // the tick's first or second read
    int nBarId;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. It is
    // handed the dialog as well because moving the bar needs another window to put it under.
    void (*change)(HWND hBar, HWND hDialog);
    // The tick's complete log, so a write that should have been left out shows as an extra entry.
    std::vector<std::string> tick;
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the same namespace
// as the row type. Without it a failing row would be printed as raw bytes.
void PrintTo(const BarChangedDuringRead& row, std::ostream* os)
{
    *os << row.name;
}

// Tobj1's read is followed directly by Tamb's, with no position and no text in between: the read
// was made, but its result was dropped.
const std::vector<std::string> kTobj1Skipped = {"Module1.ReadRaw(7)", "Module1.ReadRaw(6)",
                                                "PBM_SETPOS(IDC_TAMB_BAR, 26)",
                                                "SetDlgItemText(IDC_TAMB_VALUE, \"26.3\")"};

// ReadingsTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class BarChangedDuringReadTest : public ReadingsTest,
                                 public testing::WithParamInterface<BarChangedDuringRead>
{
};
}  // namespace

TEST_P(BarChangedDuringReadTest, IsNotWritten)
{
    const BarChangedDuringRead& row = GetParam();
    size_t nMark = 0;
    UiScript script;
    Connect(script);
    Start(script).Do("tick",
                     [&]
                     {
                         int nReads = 0;
                         // The fake calls this from inside its operations, so the bar changes
                         // after the program has looked it up and before the read returns.
                         fake.script.duringCall = [&](const std::string& operation)
                         {
                             // The name is tested first, so that other operations do not advance
                             // the count. The count passes row.nRead once, so the change is made a
                             // single time.
                             if (operation == "ReadRaw" && ++nReads == row.nRead)
                                 row.change(::GetDlgItem(dlg.m_hWnd, row.nBarId), dlg.m_hWnd);
                         };
                         nMark = Mark();
                         Tick();
                         // The callback refers to nReads, a local of this step, so it must be gone
                         // before the step returns and the dialog makes further calls.
                         fake.script.duringCall = nullptr;
                     });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(row.tick, LogSince(nMark));
}

// After renumbering or moving, the bar's window still exists, so a test that the handle is valid
// would not be enough to pass those rows. In the Tamb row Tobj1 has been written by the time of
// the change, and the log ends at Tamb's read. The last lambda turns the row names into test
// names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ReadingsTest, BarChangedDuringReadTest,
    testing::Values(
        BarChangedDuringRead{"Tobj1BarDestroyed", 1, IDC_TOBJ1_BAR,
                             [](HWND hBar, HWND) { ::DestroyWindow(hBar); }, kTobj1Skipped},
        BarChangedDuringRead{"Tobj1BarRenumbered", 1, IDC_TOBJ1_BAR,
                             [](HWND hBar, HWND) { ::SetWindowLongPtrA(hBar, GWLP_ID, 999); },
                             kTobj1Skipped},
        BarChangedDuringRead{"Tobj1BarMovedUnderTheStatusLine", 1, IDC_TOBJ1_BAR,
                             [](HWND hBar, HWND hDialog)
                             { ::SetParent(hBar, ::GetDlgItem(hDialog, IDC_STATUS)); },
                             kTobj1Skipped},
        BarChangedDuringRead{"TambBarDestroyed",
                             2,
                             IDC_TAMB_BAR,
                             [](HWND hBar, HWND) { ::DestroyWindow(hBar); },
                             {"Module1.ReadRaw(7)", "PBM_SETPOS(IDC_TOBJ1_BAR, 26)",
                              "SetDlgItemText(IDC_TOBJ1_VALUE, \"26.8\")", "Module1.ReadRaw(6)"}}),
    [](const testing::TestParamInfo<BarChangedDuringRead>& row)
    { return std::string(row.param.name); });
