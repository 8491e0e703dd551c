// What the program does when Windows ends the session while it runs: by
// the time WM_ENDSESSION returns (after which Windows may end the process
// at any moment) the exit's component work is done, in the exit's order,
// whatever state the dialog was in and whatever box was open; arriving
// inside a component call that runs the message loop, the device is halted
// and closed before the ending returns, the interrupted sequence stops,
// and the rest of the exit follows as soon as it has; and nothing that
// reaches the program afterwards calls the component again. A session end
// that is called off changes nothing.
#include "AppRunFixture.h"

#include "DialogHarness.h"
#include "ExpectedCalls.h"
#include "SessionEnd.h"

#include "resource.h"

#include <objbase.h>

#include <algorithm>
#include <ostream>

namespace
{
enum class From
{
    Disconnected,
    Connected,
    Polling,
};

// What is open on top of the main dialog when the session ends.
enum class OnTop
{
    Nothing,
    AboutBox,
    ConnectErrorBox,  // "Cannot connect to device", Open having failed
};

struct SessionEndCase
{
    const char* name;
    From from;
    OnTop onTop;
    // The call that runs the message loop and gets the session end there,
    // and the button whose click makes it; none: the session end comes
    // from the script.
    const char* pumpingOperation;
    int nAction;
    bool bEnding;
    // The log from the query's answer on, without the readings.
    std::vector<std::string> fromQuery;
};

void PrintTo(const SessionEndCase& row, std::ostream* os)
{
    *os << row.name;
}

using expected::Joined;
using session_end::kCalledOff;
using session_end::kEnding;
using session_end::kQueryAnswered;
using session_end::kReturned;

// The exit's component work with the first module held, then without one.
const std::vector<std::string> kExitHolding = Joined(
    {expected::ReleaseModule(1), expected::RuntimeShutdown(), {"CoUninitialize()"}});
const std::vector<std::string> kExitNotHolding = Joined(
    {expected::RuntimeShutdown(), {"CoUninitialize()"}});

// Inside a call: the device ended before the ending returns, the rest of
// the exit once the call has returned.
// The device object goes first when the interrupted Connect held it.
std::vector<std::string> ExitInsideACall(bool bDeviceHeld = false)
{
    return Joined({{kQueryAnswered, kEnding, "Module1.Halt(0)", "Module1.Close(-1)", kReturned},
                   bDeviceHeld ? std::vector<std::string>{expected::DeviceReleased(1)}
                               : std::vector<std::string>{},
                   {expected::ModuleReleased(1)},
                   kExitNotHolding});
}

const SessionEndCase kSessionEndCases[] = {
    {"WhileDisconnected", From::Disconnected, OnTop::Nothing, nullptr, 0, true,
     Joined({{kQueryAnswered, kEnding}, kExitNotHolding, {kReturned}})},
    {"WhileConnected", From::Connected, OnTop::Nothing, nullptr, 0, true,
     Joined({{kQueryAnswered, kEnding}, kExitHolding, {kReturned}})},
    {"WhilePolling", From::Polling, OnTop::Nothing, nullptr, 0, true,
     Joined({{kQueryAnswered, kEnding}, kExitHolding, {kReturned}})},
    {"WhilePollingBehindTheAboutBox", From::Polling, OnTop::AboutBox, nullptr, 0, true,
     Joined({{kQueryAnswered, kEnding}, kExitHolding, {kReturned}})},
    // A failed Connect leaves its module held until the next Disconnect.
    {"WithTheConnectErrorBoxOpen", From::Disconnected, OnTop::ConnectErrorBox, nullptr, 0, true,
     Joined({{kQueryAnswered, kEnding}, kExitHolding, {kReturned}})},
    // Inside a call the device is halted and closed before the ending
    // returns, on the module the dialog holds; the interrupted sequence
    // makes no call after the one that ran the loop, and once it has let
    // go of its reference the runtime is shut down and COM left.
    {"InsideAPumpingOpen", From::Disconnected, OnTop::Nothing, "Open", IDC_CONNECT, true,
     ExitInsideACall()},
    {"InsideAPumpingGetDevice", From::Disconnected, OnTop::Nothing, "GetDevice", IDC_CONNECT, true,
     ExitInsideACall(true)},
    {"InsideAPumpingGetName", From::Disconnected, OnTop::Nothing, "GetName", IDC_CONNECT, true,
     ExitInsideACall(true)},
    {"InsideAPumpingScan", From::Connected, OnTop::Nothing, "Scan", IDC_START, true,
     ExitInsideACall()},
    {"InsideAPumpingGetConfigValue", From::Connected, OnTop::Nothing, "GetConfigValue", IDC_START,
     true, ExitInsideACall()},
    {"InsideAPumpingReadRaw", From::Polling, OnTop::Nothing, "ReadRaw", 0, true, ExitInsideACall()},
    // Called off: polling goes on, and Close ends the program as ever.
    {"CalledOffWhilePolling", From::Polling, OnTop::Nothing, nullptr, 0, false,
     Joined({{kQueryAnswered, kCalledOff, kReturned}, kExitHolding})},
    {"CalledOffInsideAPumpingReadRaw", From::Polling, OnTop::Nothing, "ReadRaw", 0, false,
     Joined({{kQueryAnswered, kCalledOff, kReturned}, kExitHolding})},
};

bool IsReading(const std::string& entry)
{
    return entry.rfind("Module1.ReadRaw", 0) == 0;
}

// The log from the query's answer on, without the readings; and how many
// readings there were after the ending message returned.
std::vector<std::string> FromTheQuery(const std::vector<std::string>& log, int& nReadingsAfter)
{
    std::vector<std::string> shown;
    nReadingsAfter = 0;
    bool bReturned = false;
    auto it = std::find(log.begin(), log.end(), kQueryAnswered);
    for (; it != log.end(); ++it)
    {
        bReturned = bReturned || *it == kReturned;
        if (!IsReading(*it))
            shown.push_back(*it);
        else if (bReturned)
            ++nReadingsAfter;
    }
    return shown;
}

HWND OtherDialog(HWND hMain)
{
    for (HWND hDialog : ThreadDialogs())
    {
        if (hDialog != hMain)
            return hDialog;
    }
    return nullptr;
}

class SessionEndTest : public AppRunTest, public ::testing::WithParamInterface<SessionEndCase>
{
protected:
    // Connected, polling and with the row's window on top, as the row
    // begins.
    void ReachTheState(UiScript& script, HWND& hMain, const SessionEndCase& row)
    {
        script.Wait("the main dialog", [&] { return (hMain = ShownMainDialog()) != nullptr; })
            .Do("register the fake component", [&] { fake.Register(); });
        if (row.from != From::Disconnected)
        {
            script.Do("click Connect", [&] { ClickButton(hMain, IDC_CONNECT); })
                .Wait("connected",
                      [&] { return ItemText(hMain, IDC_STATUS).rfind("Connected to ", 0) == 0; });
        }
        if (row.from == From::Polling)
        {
            script.Do("click Start", [&] { ClickButton(hMain, IDC_START); })
                .Wait("a reading", [] { return LogHas("Module1.ReadRaw"); });
        }
        if (row.onTop == OnTop::AboutBox)
        {
            script
                .Do("open the About box",
                    [&] { ::PostMessageA(hMain, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); })
                .Wait("the About box", [&] { return OtherDialog(hMain) != nullptr; });
        }
        if (row.onTop == OnTop::ConnectErrorBox)
        {
            script
                .Do("click Connect, Open failing",
                    [&]
                    {
                        fake.script.Fail("Open");
                        ClickButton(hMain, IDC_CONNECT);
                    })
                .Wait("the error box", [] { return !ThreadMessageBoxes().empty(); });
        }
    }
};
}  // namespace

TEST_P(SessionEndTest, TheExitsComponentWorkIsDoneOnceBeforeTheEndingReturns)
{
    const SessionEndCase& row = GetParam();
    HWND hMain = nullptr;
    UiScript script;
    ReachTheState(script, hMain, row);
    if (row.pumpingOperation != nullptr)
    {
        script
            .Do("arrange the call and act",
                [&]
                {
                    fake.script.Pump(
                        row.pumpingOperation,
                        {row.bEnding ? FakeScript::kSessionEnd : FakeScript::kSessionEndCalledOff});
                    if (row.nAction != 0)
                        ClickButton(hMain, row.nAction);
                })
            .Wait("the session end", [] { return LogHas(kReturned); });
        // The dialog may end before the script has seen it.
        m_bProgramMayEndFirst = row.bEnding;
    }
    else
    {
        script.Do("end the session, then a late tick",
                  [&]
                  {
                      SendSessionEnd(hMain, row.bEnding);
                      ::SendMessageA(hMain, WM_TIMER, 1, 0);
                  });
    }
    if (!row.bEnding)
    {
        script
            .Wait("polling goes on",
                  [&]
                  {
                      int nReadingsAfter = 0;
                      FromTheQuery(CallLog::Get().Entries(), nReadingsAfter);
                      return nReadingsAfter >= 2;
                  })
            .Do("click Close", [&] { ClickButton(hMain, IDOK); });
    }
    else
    {
        // Windows would end the process here. What still reaches the
        // program meanwhile: the window on top closed.
        if (row.onTop == OnTop::AboutBox)
        {
            script.Do("close the About box",
                      [&] { ::PostMessageA(OtherDialog(hMain), WM_COMMAND, IDOK, 0); });
        }
        if (row.onTop == OnTop::ConnectErrorBox)
        {
            script.Do("dismiss the error box",
                      [&] { ::PostMessageA(TopMessageBox(), WM_COMMAND, IDOK, 0); });
        }
    }

    // The dialog ends by itself once the session has.
    EXPECT_FALSE(RunInitInstance(script));

    int nReadingsAfter = 0;
    EXPECT_SEQUENCE(row.fromQuery, FromTheQuery(m_log, nReadingsAfter));
    if (row.bEnding)
    {
        EXPECT_EQ(nReadingsAfter, 0) << "readings after the session's end";
    }
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "CoUninitialize()"), 1);
    if (row.from != From::Disconnected || row.pumpingOperation != nullptr ||
        row.onTop == OnTop::ConnectErrorBox)
    {
        EXPECT_TRUE(LogHas("Module.Create")) << "the module was never created";
    }
    // COM was left once: the next initialisation is the first again.
    EXPECT_EQ(ProbeApartment(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionEndTest, ::testing::ValuesIn(kSessionEndCases),
                         [](const ::testing::TestParamInfo<SessionEndCase>& row)
                         { return std::string(row.param.name); });
