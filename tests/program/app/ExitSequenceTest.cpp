// What the application does once the user closes the main dialog: the
// connection ends, the runtime object is created, shut down and released,
// and only then is COM left, in that order and nothing after it, whatever
// state the dialog was in, however it was closed, and whether or not the
// runtime can be reached.
#include "AppRunFixture.h"

#include "DialogHarness.h"
#include "ExpectedCalls.h"

#include "resource.h"

#include <objbase.h>

#include <ostream>
#include <utility>

namespace
{
enum class Apartment
{
    MadeByInitInstance,  // the thread has none before; InitInstance's call gets S_OK
    AlreadyThere,        // the test made one first; InitInstance's call gets S_FALSE
};

enum class Session
{
    Idle,                 // never connected
    ConnectedAndPolling,  // Connect, Start, and at least one reading taken
};

enum class CloseBy
{
    CloseButton,
    CloseBox,  // the caption's close box: SC_CLOSE
    AltF4,
};

struct ExitCase
{
    const char* name;
    Apartment apartment;
    Session session;
    CloseBy closeBy;
    bool bRuntimeRegistered;
    std::vector<std::pair<std::string, HRESULT>> failures;
    // From the moment the session's last reading was taken (for an idle
    // session, from InitInstance's CoInitializeEx) to InitInstance's return.
    std::vector<std::string> exit;
    // The runtime's class factory succeeds without making an object.
    bool bRuntimeWithoutObject = false;
};

const std::vector<std::string> kModuleEnds = expected::ReleaseModule(1);
using expected::Joined;

const ExitCase kExitCases[] = {
    {"ClosedWhilePolling",
     Apartment::MadeByInitInstance,
     Session::ConnectedAndPolling,
     CloseBy::CloseButton,
     true,
     {},
     expected::Exit(1)},
    {"ClosedWhileIdle",
     Apartment::MadeByInitInstance,
     Session::Idle,
     CloseBy::CloseButton,
     true,
     {},
     expected::Exit(0)},
    {"ClosedByTheCloseBoxWhilePolling",
     Apartment::MadeByInitInstance,
     Session::ConnectedAndPolling,
     CloseBy::CloseBox,
     true,
     {},
     expected::Exit(1)},
    {"ClosedByAltF4WhilePolling",
     Apartment::MadeByInitInstance,
     Session::ConnectedAndPolling,
     CloseBy::AltF4,
     true,
     {},
     expected::Exit(1)},
    {"ApartmentAlreadyThereIdle",
     Apartment::AlreadyThere,
     Session::Idle,
     CloseBy::CloseButton,
     true,
     {},
     expected::Exit(0)},
    {"ApartmentAlreadyTherePolling",
     Apartment::AlreadyThere,
     Session::ConnectedAndPolling,
     CloseBy::CloseButton,
     true,
     {},
     expected::Exit(1)},
    // Not registered here, and the test prefix has no real component.
    {"RuntimeClassMissing",
     Apartment::MadeByInitInstance,
     Session::Idle,
     CloseBy::CloseButton,
     false,
     {},
     {expected::kComEnded}},
    {"RuntimeClassMissingWhilePolling",
     Apartment::MadeByInitInstance,
     Session::ConnectedAndPolling,
     CloseBy::CloseButton,
     false,
     {},
     Joined({kModuleEnds, {expected::kComEnded}})},
    {"RuntimeCreationFails",
     Apartment::MadeByInitInstance,
     Session::Idle,
     CloseBy::CloseButton,
     true,
     {{"Runtime.Create", E_FAIL}},
     {expected::kRuntimeCreated, expected::kComEnded}},
    {"RuntimeCreationFailsWithClassNotRegistered",
     Apartment::MadeByInitInstance,
     Session::Idle,
     CloseBy::CloseButton,
     true,
     {{"Runtime.Create", REGDB_E_CLASSNOTREG}},
     {expected::kRuntimeCreated, expected::kComEnded}},
    {"RuntimeCreatedWithoutAnObject",
     Apartment::MadeByInitInstance,
     Session::ConnectedAndPolling,
     CloseBy::CloseButton,
     true,
     {},
     Joined({kModuleEnds, {expected::kRuntimeCreated, expected::kComEnded}}),
     true},
    {"ShutdownFails",
     Apartment::MadeByInitInstance,
     Session::Idle,
     CloseBy::CloseButton,
     true,
     {{"Shutdown", E_FAIL}},
     expected::Exit(0)},
    {"ShutdownFailsWhilePolling",
     Apartment::MadeByInitInstance,
     Session::ConnectedAndPolling,
     CloseBy::CloseButton,
     true,
     {{"Shutdown", E_UNEXPECTED}},
     expected::Exit(1)},
};

void PrintTo(const ExitCase& exitCase, std::ostream* os)
{
    *os << exitCase.name;
}

void CloseMainDialog(HWND hMainDialog, CloseBy closeBy)
{
    switch (closeBy)
    {
    case CloseBy::CloseButton:
        ClickButton(hMainDialog, IDOK);
        break;
    case CloseBy::CloseBox:
        ::PostMessageA(hMainDialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case CloseBy::AltF4:
    {
        HWND hFocus = ::GetFocus();
        PostAltKey(hFocus && ::IsChild(hMainDialog, hFocus) ? hFocus : hMainDialog, VK_F4);
        break;
    }
    }
}

bool IsReading(const std::string& entry)
{
    return entry.rfind("Module1.ReadRaw", 0) == 0;
}

// The first entry, then a marker if any reading was taken, then everything
// after the last reading.
std::vector<std::string> StartAndExit(const std::vector<std::string>& log)
{
    std::vector<std::string> shown;
    if (log.empty())
        return shown;
    shown.push_back(log.front());
    size_t nExitFrom = 1;
    for (size_t i = 1; i < log.size(); ++i)
    {
        if (IsReading(log[i]))
            nExitFrom = i + 1;
    }
    if (nExitFrom > 1)
        shown.push_back("(readings)");
    shown.insert(shown.end(), log.begin() + static_cast<std::ptrdiff_t>(nExitFrom), log.end());
    return shown;
}
}  // namespace

class ExitSequenceTest : public AppRunTest, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(ExitSequenceTest, EndsTheConnectionThenTheRuntimeThenCom)
{
    const ExitCase& exitCase = GetParam();
    const bool bOwnApartment = exitCase.apartment == Apartment::AlreadyThere;
    if (bOwnApartment)
    {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        fake.Register(true, exitCase.bRuntimeRegistered);
    }
    for (const auto& [operation, hr] : exitCase.failures)
        fake.script.Fail(operation, hr);
    if (exitCase.bRuntimeWithoutObject)
        fake.script.createsNoObject.insert("Runtime.Create");

    HWND hMain = nullptr;
    UiScript script;
    script.Wait("the main dialog", [&] { return (hMain = ShownMainDialog()) != nullptr; });
    if (!bOwnApartment)
    {
        // InitInstance's CoInitializeEx has run: this is its apartment.
        script.Do("register the fake component",
                  [&] { fake.Register(true, exitCase.bRuntimeRegistered); });
    }
    if (exitCase.session == Session::ConnectedAndPolling)
    {
        script.Do("click Connect", [&] { ClickButton(hMain, IDC_CONNECT); })
            .Wait("connected",
                  [&] { return ItemText(hMain, IDC_STATUS).rfind("Connected to ", 0) == 0; })
            .Do("click Start", [&] { ClickButton(hMain, IDC_START); })
            .Wait("a reading", [] { return LogHas("Module1.ReadRaw"); });
    }
    script.Do("close the main dialog", [&] { CloseMainDialog(hMain, exitCase.closeBy); });

    EXPECT_FALSE(RunInitInstance(script));

    std::vector<std::string> expected = {bOwnApartment
                                             ? "CoInitializeEx(COINIT_APARTMENTTHREADED) = S_FALSE"
                                             : "CoInitializeEx(COINIT_APARTMENTTHREADED) = S_OK"};
    if (exitCase.session == Session::ConnectedAndPolling)
        expected.push_back("(readings)");
    expected.insert(expected.end(), exitCase.exit.begin(), exitCase.exit.end());
    EXPECT_SEQUENCE(expected, StartAndExit(m_log));
    if (exitCase.session == Session::ConnectedAndPolling)
    {
        EXPECT_TRUE(LogHas("Module.Create")) << "the module was never created";
    }

    if (bOwnApartment)
    {
        // InitInstance left only its own initialisation: the test's holds.
        EXPECT_EQ(ProbeApartment(), S_FALSE);
        fake.Revoke();
        ::CoUninitialize();
    }
    else
    {
        // COM was left: the next initialisation is the first again.
        EXPECT_EQ(ProbeApartment(), S_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitSequenceTest, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& row)
                         { return std::string(row.param.name); });
