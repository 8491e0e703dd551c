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

#include <deque>
#include <map>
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

// What the dialog holds and runs once the action has ended; Closed: a click
// of Close inside the call ended the dialog, after which the exit's
// Disconnect ran.
enum class End
{
    Disconnected,
    Connected,
    Polling,
    Closed
};

struct ClickDuringCall
{
    const char* name;
    From from;
    // The button clicked to begin; 0: none, the next polling tick begins.
    int nAction;
    // The call that runs the message loop, and what is clicked in it.
    const char* operation;
    FakeScript::Clicks clicked;
    // Everything logged from the action on, until it has ended.
    std::vector<std::string> calls;
    End end;
    // Which call of the operation, from the action on, runs the loop.
    int nCall = 1;
    // Results scripted from the action on, by operation.
    std::map<std::string, std::deque<HRESULT>> results = {};
    // The component hands out its live module object again.
    bool bSameModule = false;
};

void PrintTo(const ClickDuringCall& row, std::ostream* os)
{
    *os << row.name;
}

const std::string kReleased1 = expected::ModuleReleased(1);
const std::string kConnectedStatus = "\"Connected to Fake Sensor\"";
const std::string kAboutBoxClosed = "About box closed";

using expected::Joined;

// What a Disconnect clicked inside a call on the first module logs there:
// its module is released only when the interrupted sequence lets go of it.
std::vector<std::string> NestedDisconnect(bool bPolling = false)
{
    const std::vector<std::string> disconnect = bPolling ? expected::DisconnectPolling(1)
                                                         : expected::DisconnectHeld(1);
    return expected::FirstOf(disconnect, disconnect.size() - 1);
}

// A Connect on the first module whose every step succeeds.
const std::vector<std::string> kConnect = expected::SuccessfulConnect(1, kConnectedStatus);

// The first n steps of Connect on the first module.
std::vector<std::string> ConnectSteps(size_t n)
{
    return expected::ConnectCalls(1, n);
}

// A Connect, from the creation on, that gets the first module object again
// with the given device.
std::vector<std::string> ConnectToTheSameModule(int nDevice)
{
    return expected::SuccessfulConnect(1, kConnectedStatus, nDevice);
}

// Start on the first module with every step succeeding, up to the nth
// entry; this test watches no bars.
const std::vector<std::string> kStartSteps = expected::WithoutBars(expected::SuccessfulStart(1));

std::vector<std::string> StartSteps(size_t n = kStartSteps.size())
{
    return expected::FirstOf(kStartSteps, n);
}

// A tick on the first module with both readings in range, up to the nth
// entry.
const std::vector<std::string> kTickSteps = expected::WithoutBars(expected::SteadyTick());

std::vector<std::string> TickSteps(size_t n = kTickSteps.size())
{
    return expected::FirstOf(kTickSteps, n);
}

// The nth call fails, the ones before it succeed.
std::deque<HRESULT> FailingCall(size_t n)
{
    std::deque<HRESULT> results(n - 1, S_OK);
    results.push_back(E_FAIL);
    return results;
}

bool IsTickEntry(const std::string& entry)
{
    for (const char* pszPrefix : {"Module1.ReadRaw(", "SetDlgItemText(IDC_TOBJ1_VALUE, ",
                                  "SetDlgItemText(IDC_TAMB_VALUE, "})
    {
        if (entry.compare(0, std::string(pszPrefix).size(), pszPrefix) == 0)
            return true;
    }
    return false;
}

// The log of an action that leaves polling running, without the ticks that
// the running timer delivered after it had ended.
std::vector<std::string> WithoutLaterTicks(std::vector<std::string> log, size_t nExpected)
{
    while (log.size() > nExpected && IsTickEntry(log.back()))
        log.pop_back();
    return log;
}

// The About box the action opened, or null.
HWND AboutBox(HWND hMain)
{
    for (HWND hDialog : ThreadDialogs())
    {
        if (hDialog != hMain)
            return hDialog;
    }
    return nullptr;
}

class ClickDuringCallTest : public DialogTest, public ::testing::WithParamInterface<ClickDuringCall>
{
protected:
    // The row's script from the action on, arranged before the action.
    void Arrange(const ClickDuringCall& row)
    {
        for (const auto& [operation, results] : row.results)
            fake.script.results[operation] = results;
        fake.script.sameModule = row.bSameModule;
        fake.script.Pump(row.operation, row.clicked, row.nCall);
    }

    bool Idle(HWND hMain)
    {
        return !fake.Pumping() && ThreadMessageBoxes().empty() && !AboutBox(hMain);
    }
};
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
            .Wait("connected",
                  [&] { return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor"; });
    }
    if (row.from == From::Polling)
    {
        script.Do("click Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); });
        WaitForLogEntry(script, "Module1.ReadRaw(7)");
    }
    script.Do("arrange the call and act",
              [&]
              {
                  nMark = CallLog::Get().Entries().size();
                  Arrange(row);
                  if (row.nAction != 0)
                      ClickButton(dlg.m_hWnd, row.nAction);
              });
    // A click of Close inside the call ends the dialog, and the script
    // with it.
    if (row.end != End::Closed)
    {
        script
            .Wait("the action has ended",
                  [&]
                  {
                      return !ThreadMessageBoxes().empty() || AboutBox(dlg.m_hWnd) ||
                             (Idle(dlg.m_hWnd) && LogFrom(nMark).size() >= row.calls.size() &&
                              fake.script.pumps[row.operation].empty());
                  })
            .Do("close any message box or About box",
                [&]
                {
                    if (HWND hAbout = AboutBox(dlg.m_hWnd))
                    {
                        CallLog::Get().Add(kAboutBoxClosed);
                        ClickButton(hAbout, IDOK);
                    }
                    LogAndDismissMessageBox(dlg.m_hWnd);
                })
            .Wait("no message box", [&] { return Idle(dlg.m_hWnd); })
            .Do("read the dialog",
                [&]
                {
                    nEnd = CallLog::Get().Entries().size();
                    status = ItemText(dlg.m_hWnd, IDC_STATUS);
                    start = ItemText(dlg.m_hWnd, IDC_START);
                    bHeld = dlg.m_pModule.Get() != nullptr;
                    nTimer = dlg.m_nTimer;
                    nLiveObjects = fake.LiveObjects();
                })
            .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    }
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    if (row.end == End::Closed)
    {
        // As the application's exit does.
        dlg.Disconnect();
        nEnd = CallLog::Get().Entries().size();
        bHeld = dlg.m_pModule.Get() != nullptr;
        nTimer = dlg.m_nTimer;
        nLiveObjects = fake.LiveObjects();
    }

    std::vector<std::string> actual = LogFrom(nMark);
    actual.resize(nEnd - nMark);
    if (row.end == End::Polling)
        actual = WithoutLaterTicks(actual, row.calls.size());
    EXPECT_SEQUENCE(row.calls, actual);
    const bool bConnected = row.end == End::Connected || row.end == End::Polling;
    if (row.end != End::Closed)
    {
        EXPECT_EQ(status, bConnected ? "Connected to Fake Sensor" : "Disconnected");
        EXPECT_EQ(start, row.end == End::Polling ? "&Stop" : "&Start");
    }
    EXPECT_EQ(bHeld, bConnected);
    EXPECT_EQ(nTimer, row.end == End::Polling ? 1u : 0u);
    EXPECT_EQ(nLiveObjects, bConnected ? 1 : 0) << "only a held module object may be left";

    dlg.Disconnect();
    EXPECT_EQ(fake.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCallThatPumps, ClickDuringCallTest,
    ::testing::Values(
        // Connect's steps, interrupted by Disconnect.
        ClickDuringCall{"DisconnectDuringOpen",
                        From::Nothing,
                        IDC_CONNECT,
                        "Open",
                        {IDC_DISCONNECT},
                        Joined({ConnectSteps(2), NestedDisconnect(), {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringConfigure",
                        From::Nothing,
                        IDC_CONNECT,
                        "Configure",
                        {IDC_DISCONNECT},
                        Joined({ConnectSteps(3), NestedDisconnect(), {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringGetDevice",
                        From::Nothing,
                        IDC_CONNECT,
                        "GetDevice",
                        {IDC_DISCONNECT},
                        Joined({ConnectSteps(4),
                                NestedDisconnect(),
                                {expected::DeviceReleased(1), kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringTheIdentityQuery",
                        From::Nothing,
                        IDC_CONNECT,
                        "QueryIdentity",
                        {IDC_DISCONNECT},
                        Joined({ConnectSteps(5),
                                NestedDisconnect(),
                                {expected::DeviceReleased(1), kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringGetName",
                        From::Nothing,
                        IDC_CONNECT,
                        "GetName",
                        {IDC_DISCONNECT},
                        Joined({ConnectSteps(6),
                                NestedDisconnect(),
                                {expected::DeviceReleased(1), kReleased1}}),
                        End::Disconnected},
        // The creation, interrupted: by Disconnect, which the connection
        // being made gives way to as it does in its later steps, and by
        // Connect, whose connection stays.
        ClickDuringCall{"DisconnectDuringTheCreation",
                        From::Nothing,
                        IDC_CONNECT,
                        "Module.Create",
                        {IDC_DISCONNECT},
                        Joined({{expected::kModuleCreated},
                                expected::FirstOf(expected::DisconnectHeld(1), 2),
                                {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"ConnectDuringTheCreation",
                        From::Nothing,
                        IDC_CONNECT,
                        "Module.Create",
                        {IDC_CONNECT},
                        Joined({{expected::kModuleCreated},
                                expected::SuccessfulConnect(1, kConnectedStatus),
                                {expected::ModuleReleased(2)}}),
                        End::Connected},
        // Connect interrupted by Connect: the nested one replaces the module.
        ClickDuringCall{"ConnectDuringOpen",
                        From::Nothing,
                        IDC_CONNECT,
                        "Open",
                        {IDC_CONNECT},
                        Joined({ConnectSteps(2),
                                NestedDisconnect(),
                                expected::SuccessfulConnect(2, kConnectedStatus, 1),
                                {kReleased1}}),
                        End::Connected},
        // Start's steps, interrupted by Disconnect.
        ClickDuringCall{"DisconnectDuringScan",
                        From::Connected,
                        IDC_START,
                        "Scan",
                        {IDC_DISCONNECT},
                        Joined({StartSteps(1), NestedDisconnect(), {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringSelectTarget",
                        From::Connected,
                        IDC_START,
                        "SelectTarget",
                        {IDC_DISCONNECT},
                        Joined({StartSteps(2), NestedDisconnect(), {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringActivate",
                        From::Connected,
                        IDC_START,
                        "Activate",
                        {IDC_DISCONNECT},
                        Joined({StartSteps(3), NestedDisconnect(), {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"DisconnectDuringGetConfigValue",
                        From::Connected,
                        IDC_START,
                        "GetConfigValue",
                        {IDC_DISCONNECT},
                        Joined({StartSteps(4), NestedDisconnect(), {kReleased1}}),
                        End::Disconnected},
        // Start interrupted by Start, which starts polling: the outer one
        // ends there, whether its remaining calls would succeed or fail.
        ClickDuringCall{"StartDuringScan",
                        From::Connected,
                        IDC_START,
                        "Scan",
                        {IDC_START},
                        Joined({StartSteps(1), StartSteps()}),
                        End::Polling},
        ClickDuringCall{"StartDuringScanWithTheRestFailing",
                        From::Connected,
                        IDC_START,
                        "Scan",
                        {IDC_START},
                        Joined({StartSteps(1), StartSteps()}),
                        End::Polling,
                        1,
                        {{"SelectTarget", FailingCall(2)}}},
        ClickDuringCall{"StartDuringActivate",
                        From::Connected,
                        IDC_START,
                        "Activate",
                        {IDC_START},
                        Joined({StartSteps(3), StartSteps()}),
                        End::Polling},
        ClickDuringCall{"StartDuringActivateWithTheRestFailing",
                        From::Connected,
                        IDC_START,
                        "Activate",
                        {IDC_START},
                        Joined({StartSteps(3), StartSteps()}),
                        End::Polling,
                        1,
                        {{"GetConfigValue", FailingCall(5)}}},
        ClickDuringCall{"StartDuringALimitRead",
                        From::Connected,
                        IDC_START,
                        "GetConfigValue",
                        {IDC_START},
                        Joined({StartSteps(4), StartSteps()}),
                        End::Polling},
        ClickDuringCall{"StartDuringALimitReadWithTheRestFailing",
                        From::Connected,
                        IDC_START,
                        "GetConfigValue",
                        {IDC_START},
                        Joined({StartSteps(4), StartSteps()}),
                        End::Polling,
                        1,
                        {{"GetConfigValue", FailingCall(6)}}},
        // A polling tick, interrupted by Disconnect or Stop: no reading is
        // shown after it.
        ClickDuringCall{"DisconnectDuringReadRaw",
                        From::Polling,
                        0,
                        "ReadRaw",
                        {IDC_DISCONNECT},
                        Joined({TickSteps(1), NestedDisconnect(true), {kReleased1}}),
                        End::Disconnected},
        ClickDuringCall{"StopDuringTheFirstReadRaw",
                        From::Polling,
                        0,
                        "ReadRaw",
                        {IDC_START},
                        Joined({TickSteps(1), expected::StopPolling()}),
                        End::Connected},
        ClickDuringCall{"StopDuringTheSecondReadRaw",
                        From::Polling,
                        0,
                        "ReadRaw",
                        {IDC_START},
                        Joined({TickSteps(3), expected::StopPolling()}),
                        End::Connected,
                        2},
        // Disconnect's steps, interrupted by Connect: the new connection
        // stays, and the old module is still closed and released.
        ClickDuringCall{"ConnectDuringHalt",
                        From::Connected,
                        IDC_DISCONNECT,
                        "Halt",
                        {IDC_CONNECT},
                        Joined({expected::FirstOf(expected::DisconnectHeld(1), 3),
                                expected::SuccessfulConnect(2, kConnectedStatus),
                                expected::AfterFirst(expected::ReleaseModule(1), 1)}),
                        End::Connected},
        ClickDuringCall{"ConnectDuringClose",
                        From::Connected,
                        IDC_DISCONNECT,
                        "Close",
                        {IDC_CONNECT},
                        Joined({expected::FirstOf(expected::DisconnectHeld(1), 4),
                                expected::SuccessfulConnect(2, kConnectedStatus),
                                {kReleased1}}),
                        End::Connected},
        // Close inside a call of each sequence: the dialog ends once the
        // sequence has, which nothing has taken from it; then the exit's
        // Disconnect, with the window gone, lets go of the module.
        ClickDuringCall{
            "CloseDuringOpen",
            From::Nothing,
            IDC_CONNECT,
            "Open",
            {IDOK},
            Joined({expected::SuccessfulConnect(1, kConnectedStatus), expected::ReleaseModule(1)}),
            End::Closed},
        ClickDuringCall{"CloseDuringScan",
                        From::Connected,
                        IDC_START,
                        "Scan",
                        {IDOK},
                        Joined({StartSteps(), expected::ReleaseModule(1)}),
                        End::Closed},
        ClickDuringCall{"CloseDuringReadRaw",
                        From::Polling,
                        0,
                        "ReadRaw",
                        {IDOK},
                        Joined({TickSteps(), expected::ReleaseModule(1)}),
                        End::Closed},
        ClickDuringCall{"CloseDuringHalt",
                        From::Connected,
                        IDC_DISCONNECT,
                        "Halt",
                        {IDOK},
                        expected::DisconnectHeld(1),
                        End::Closed},
        // The About box opened inside a call: the sequence goes on once it
        // is closed.
        ClickDuringCall{"AboutDuringOpen",
                        From::Nothing,
                        IDC_CONNECT,
                        "Open",
                        {FakeScript::kAboutCommand},
                        Joined({expected::FirstOf(kConnect, 2),
                                {kAboutBoxClosed},
                                expected::AfterFirst(kConnect, 2)}),
                        End::Connected},
        // A component that hands out its one live module again: Disconnect
        // and Connect inside a call give the interrupted sequence the same
        // object back, on a connection that is not the one it started on.
        ClickDuringCall{"SameModuleReconnectedDuringOpen",
                        From::Nothing,
                        IDC_CONNECT,
                        "Open",
                        {IDC_DISCONNECT, IDC_CONNECT},
                        Joined({ConnectSteps(2), NestedDisconnect(), ConnectToTheSameModule(1)}),
                        End::Connected,
                        1,
                        {},
                        true},
        ClickDuringCall{"SameModuleReconnectedDuringScan",
                        From::Connected,
                        IDC_START,
                        "Scan",
                        {IDC_DISCONNECT, IDC_CONNECT},
                        Joined({StartSteps(1), NestedDisconnect(), ConnectToTheSameModule(2)}),
                        End::Connected,
                        1,
                        {},
                        true},
        ClickDuringCall{"SameModuleReconnectedDuringReadRaw",
                        From::Polling,
                        0,
                        "ReadRaw",
                        {IDC_DISCONNECT, IDC_CONNECT},
                        Joined({TickSteps(1), NestedDisconnect(true), ConnectToTheSameModule(2)}),
                        End::Connected,
                        1,
                        {},
                        true}),
    [](const ::testing::TestParamInfo<ClickDuringCall>& test)
    { return std::string(test.param.name); });
