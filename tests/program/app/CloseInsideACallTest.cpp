// A Close that reaches the program inside a component call that runs the
// message loop ends the program by itself, with no further message, even
// when the click that started the call came from outside the thread (as
// Windows sends the session's end, and as an outside driver clicks): its
// handler then runs inside the modal loop's taking of messages, not after
// it, and whatever the component's own loop takes from the queue, the
// dialog's loop must still see that the dialog has ended.
#include "AppRunFixture.h"

#include "DialogHarness.h"
#include "ExpectedCalls.h"

#include "resource.h"

#include <driver/TimeFactor.h>

#include <cstdlib>
#include <ostream>
#include <thread>

namespace
{
struct CloseInsideCase
{
    const char* name;
    // What reaches the main dialog inside the pumping Halt: a click on
    // Close, or WM_CLOSE (the close box, Alt+F4).
    bool bCloseBox;
    // What comes from outside and makes the Halt: a click on Disconnect,
    // or the session's end (whose exit halts the device).
    bool bSessionEnd;
};

void PrintTo(const CloseInsideCase& row, std::ostream* os)
{
    *os << row.name;
}

const CloseInsideCase kCloseInsideCases[] = {
    {"ClickOnClose", false, false},
    {"WmClose", true, false},
    {"ClickOnCloseInsideTheSessionEndsHalt", false, true},
};

class CloseInsideACallTest : public AppRunTest,
                             public ::testing::WithParamInterface<CloseInsideCase>
{
};
}  // namespace

TEST_P(CloseInsideACallTest, EndsTheProgramWithoutAnyFurtherMessage)
{
    const CloseInsideCase& row = GetParam();
    HWND hMain = nullptr;
    // Set once InitInstance has returned; the outside thread waits for it.
    const HANDLE hEnded = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(hEnded, nullptr);
    bool bRescued = false;
    std::thread outside;

    UiScript script;
    script.Wait("the main dialog", [&] { return (hMain = ShownMainDialog()) != nullptr; })
        .Do("register the fake component", [&] { fake.Register(); })
        .Do("click Connect", [&] { ClickButton(hMain, IDC_CONNECT); })
        .Wait("connected",
              [&] { return ItemText(hMain, IDC_STATUS).rfind("Connected to ", 0) == 0; })
        .Do("arrange a pumping Halt with a Close in it, stop the script, and click Disconnect "
            "or end the session from outside",
            [&]
            {
                // Disconnect's texts are written before Halt, whose loop
                // paints them: nothing is left in the queue after it.
                if (row.bCloseBox)
                {
                    fake.script.duringCall = [&](const std::string& operation)
                    {
                        if (operation == "Halt")
                            ::PostMessageA(hMain, WM_CLOSE, 0, 0);
                    };
                    fake.script.Pump("Halt", {FakeScript::kPumpOnly});
                }
                else
                {
                    fake.script.Pump("Halt", {IDOK});
                }
                // The script's own timer would wake the loop: from here on
                // nothing posts to the thread but the program and the fake.
                script.Stop();
                const HWND hDisconnect = ::GetDlgItem(hMain, IDC_DISCONNECT);
                outside = std::thread(
                    [&, hDisconnect]
                    {
                        // Sent, so that the handler runs where the loop takes
                        // its messages, as Windows sends the session's end.
                        if (row.bSessionEnd)
                        {
                            ::SendMessageA(hMain, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                            ::SendMessageA(hMain, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                        }
                        else
                        {
                            ::SendNotifyMessageA(hMain, WM_COMMAND,
                                                 MAKEWPARAM(IDC_DISCONNECT, BN_CLICKED),
                                                 reinterpret_cast<LPARAM>(hDisconnect));
                        }
                        if (::WaitForSingleObject(hEnded, Scaled(10000)) != WAIT_OBJECT_0)
                        {
                            bRescued = true;
                            ::PostMessageA(hMain, WM_NULL, 0, 0);
                        }
                    });
            });
    m_bProgramMayEndFirst = true;
    m_bNoWatch = true;

    EXPECT_FALSE(RunInitInstance(script));
    ::SetEvent(hEnded);
    outside.join();
    ::CloseHandle(hEnded);

    EXPECT_FALSE(bRescued) << "the program ran on after Close until a message came from outside";
    // Close changes nothing of the connection: Connect runs to its end, and
    // then the exit ends the module it holds.
    EXPECT_TRUE(LogHas("Module1.Open(0)")) << "the Open that pumps was never called";
    const std::vector<std::string> exit = expected::Exit(1);  // Halt, Close, release, exit
    ASSERT_GE(m_log.size(), exit.size());
    EXPECT_SEQUENCE(exit, std::vector<std::string>(m_log.end() - exit.size(), m_log.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseInsideACallTest, ::testing::ValuesIn(kCloseInsideCases),
                         [](const ::testing::TestParamInfo<CloseInsideCase>& row)
                         { return std::string(row.param.name); });
