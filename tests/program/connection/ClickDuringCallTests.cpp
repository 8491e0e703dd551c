// A component call that runs the message loop, as a single-threaded
// component may, and a click dispatched inside it: each sequence of calls
// that the click ends or replaces stops quietly, the texts afterwards match
// what is held and running, and every reference comes back.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"

#include <stdexcept>

namespace
{
// What the dialog was doing when the action began.
enum class From
{
    Connected,
    Polling,
    Nothing
};

struct ClickDuringCall
{
    const char* name;
    From from;
    // The button clicked to begin; 0: none, the next polling tick begins.
    int nAction;
    // The call that runs the message loop, and the button clicked in it.
    const char* operation;
    int nClicked;
    // Everything logged from the action on, until it has ended.
    std::vector<std::string> calls;
    // Afterwards: connected to the fake's device, or not connected at all.
    bool bConnected;
};

void PrintTo(const ClickDuringCall& row, std::ostream* os)
{
    *os << row.name;
}

const std::string kReleased1 = "Module1.Released";

// What a Disconnect clicked inside a call on the first module logs there:
// its module is released only when the interrupted sequence lets go of it.
std::vector<std::string> NestedDisconnect(bool bPolling = false)
{
    std::vector<std::string> calls;
    if (bPolling)
        calls.push_back("KillTimer(1)");
    return expected::Append(calls, {expected::kStatusDisconnected, expected::kStartText,
                                    "Module1.Halt(0)", "Module1.Close(-1)"});
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::vector<std::string>>& rest)
{
    for (const auto& part : rest)
        expected::Append(first, part);
    return first;
}

const std::vector<std::string> kConnectSteps = {
    "Module.Create", "Module1.Open(0)", "Module1.Configure(10000)", "Module1.GetDevice()",
    "Device1.QueryInterface(IModuleIdentity)", "Device1.GetName()"};

// The first n steps of Connect.
std::vector<std::string> ConnectSteps(size_t n)
{
    return std::vector<std::string>(kConnectSteps.begin(), kConnectSteps.begin() + static_cast<std::ptrdiff_t>(n));
}

const std::vector<std::string> kStartSteps = {"Module1.Scan(2)", "Module1.SelectTarget(0x07)",
                                              "Module1.Activate()", "Module1.GetConfigValue(2)"};

std::vector<std::string> StartSteps(size_t n)
{
    return std::vector<std::string>(kStartSteps.begin(), kStartSteps.begin() + static_cast<std::ptrdiff_t>(n));
}

class ClickDuringCallTest : public DialogTest, public ::testing::WithParamInterface<ClickDuringCall>
{
};

bool Idle(FakeComponent& fake)
{
    return !fake.Pumping() && ThreadMessageBoxes().empty();
}
}  // namespace

TEST_P(ClickDuringCallTest, EndsTheInterruptedSequenceQuietlyAndReturnsEveryReference)
{
    const ClickDuringCall& row = GetParam();
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    size_t nMark = 0;
    size_t nEnd = 0;
    std::string status, start;
    bool bHeld = false;
    UINT nTimer = 0;
    int nLiveObjects = -1;
    UiScript script;
    WaitUntilShown(script, dlg);
    if (row.from != From::Nothing)
    {
        script.Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
            .Wait("connected", [&] { return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor"; });
    }
    if (row.from == From::Polling)
    {
        script.Do("click Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); });
        WaitForLogEntry(script, "Module1.ReadRaw(7)");
    }
    script
        .Do("arrange the call and act",
            [&] {
                nMark = CallLog::Get().Entries().size();
                fake.script.Pump(row.operation, row.nClicked);
                if (row.nAction != 0)
                    ClickButton(dlg.m_hWnd, row.nAction);
            })
        .Wait("the action has ended", [&] {
            return !ThreadMessageBoxes().empty() ||
                   (Idle(fake) && LogFrom(nMark).size() >= row.calls.size() &&
                    fake.script.pumps[row.operation].empty());
        })
        .Do("log any message box", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("no message box", [&] { return Idle(fake); })
        .Do("read the dialog", [&] {
            nEnd = CallLog::Get().Entries().size();
            status = ItemText(dlg.m_hWnd, IDC_STATUS);
            start = ItemText(dlg.m_hWnd, IDC_START);
            bHeld = dlg.m_pModule.Get() != nullptr;
            nTimer = dlg.m_nTimer;
            nLiveObjects = fake.LiveObjects();
        })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    std::vector<std::string> actual = LogFrom(nMark);
    actual.resize(nEnd - nMark);
    EXPECT_SEQUENCE(row.calls, actual);
    EXPECT_EQ(status, row.bConnected ? "Connected to Fake Sensor" : "Disconnected");
    EXPECT_EQ(bHeld, row.bConnected);
    EXPECT_EQ(start, "&Start");
    EXPECT_EQ(nTimer, 0u);
    EXPECT_EQ(nLiveObjects, row.bConnected ? 1 : 0) << "only a held module object may be left";

    dlg.Disconnect();
    EXPECT_EQ(fake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCallThatPumps, ClickDuringCallTest,
    ::testing::Values(
        // Connect's steps, interrupted by Disconnect.
        ClickDuringCall{"DisconnectDuringOpen", From::Nothing, IDC_CONNECT, "Open", IDC_DISCONNECT,
                        Joined(ConnectSteps(2), {NestedDisconnect(), {kReleased1}}), false},
        ClickDuringCall{"DisconnectDuringConfigure", From::Nothing, IDC_CONNECT, "Configure", IDC_DISCONNECT,
                        Joined(ConnectSteps(3), {NestedDisconnect(), {kReleased1}}), false},
        ClickDuringCall{"DisconnectDuringGetDevice", From::Nothing, IDC_CONNECT, "GetDevice", IDC_DISCONNECT,
                        Joined(ConnectSteps(4), {NestedDisconnect(), {"Device1.Released", kReleased1}}),
                        false},
        ClickDuringCall{"DisconnectDuringTheIdentityQuery", From::Nothing, IDC_CONNECT, "QueryIdentity",
                        IDC_DISCONNECT,
                        Joined(ConnectSteps(5), {NestedDisconnect(), {"Device1.Released", kReleased1}}),
                        false},
        ClickDuringCall{"DisconnectDuringGetName", From::Nothing, IDC_CONNECT, "GetName", IDC_DISCONNECT,
                        Joined(ConnectSteps(6), {NestedDisconnect(), {"Device1.Released", kReleased1}}),
                        false},
        // Start's steps, interrupted by Disconnect.
        ClickDuringCall{"DisconnectDuringScan", From::Connected, IDC_START, "Scan", IDC_DISCONNECT,
                        Joined(StartSteps(1), {NestedDisconnect(), {kReleased1}}), false},
        ClickDuringCall{"DisconnectDuringSelectTarget", From::Connected, IDC_START, "SelectTarget",
                        IDC_DISCONNECT, Joined(StartSteps(2), {NestedDisconnect(), {kReleased1}}), false},
        ClickDuringCall{"DisconnectDuringActivate", From::Connected, IDC_START, "Activate", IDC_DISCONNECT,
                        Joined(StartSteps(3), {NestedDisconnect(), {kReleased1}}), false},
        ClickDuringCall{"DisconnectDuringGetConfigValue", From::Connected, IDC_START, "GetConfigValue",
                        IDC_DISCONNECT, Joined(StartSteps(4), {NestedDisconnect(), {kReleased1}}), false},
        // A polling tick, interrupted by Disconnect: no reading is shown.
        ClickDuringCall{"DisconnectDuringReadRaw", From::Polling, 0, "ReadRaw", IDC_DISCONNECT,
                        Joined({"Module1.ReadRaw(7)"}, {NestedDisconnect(true), {kReleased1}}), false},
        // Disconnect's steps, interrupted by Connect: the new connection
        // stays, and the old module is still closed and released.
        ClickDuringCall{"ConnectDuringHalt", From::Connected, IDC_DISCONNECT, "Halt", IDC_CONNECT,
                        Joined({expected::kStatusDisconnected, expected::kStartText, "Module1.Halt(0)"},
                               {expected::SuccessfulConnect(2, "\"Connected to Fake Sensor\""),
                                {"Module1.Close(-1)", kReleased1}}),
                        true},
        ClickDuringCall{"ConnectDuringClose", From::Connected, IDC_DISCONNECT, "Close", IDC_CONNECT,
                        Joined({expected::kStatusDisconnected, expected::kStartText, "Module1.Halt(0)",
                                "Module1.Close(-1)"},
                               {expected::SuccessfulConnect(2, "\"Connected to Fake Sensor\""), {kReleased1}}),
                        true}),
    [](const ::testing::TestParamInfo<ClickDuringCall>& row) { return std::string(row.param.name); });
