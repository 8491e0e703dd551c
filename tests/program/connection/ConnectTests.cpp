// The Connect button, clicked as a person would: the set-up's calls in
// order, the status line, the one failure box, and which module object is
// held afterwards.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"
#include "ui/MessageTexts.h"

#include <functional>

namespace
{
// Logs and dismisses any message box that is open, so that a box nobody
// expected shows up in the compared sequence instead of blocking the run.
UiScript& NoteAnyMessageBox(UiScript& script, ExampleDlgUnderTest& dlg)
{
    // The handle is read when the step runs, not when the script is built: dlg is captured by
    // reference because m_hWnd has no window behind it until the dialog is running. The wait that
    // follows keeps later clicks back until the box is gone.
    return script.Do("log any message box", [&dlg] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("no message box", [] { return ThreadMessageBoxes().empty(); });
}

// The state a test reads inside the running dialog.
struct Seen
{
    // Filled by a script step while the window still exists, since the control texts cannot be
    // read once the dialog has closed.
    std::string status;
    std::string start;
    // False and 0 are the values for no module held and no timer running; a test that reads the
    // dialog overwrites both.
    bool bModuleHeld = false;
    UINT nTimer = 0;
};

// Returns the reading as a function, so that it can be queued as a script step or run on the spot
// with Read(dlg, seen)(). It keeps references, so dlg and seen must outlive the script's run.
std::function<void()> Read(ExampleDlgUnderTest& dlg, Seen& seen)
{
    return [&dlg, &seen]
    {
        seen.status = ItemText(dlg.m_hWnd, IDC_STATUS);
        seen.start = ItemText(dlg.m_hWnd, IDC_START);
        // Stores whether the pointer is set and not the pointer itself, so the test adds no
        // reference that would disturb the release order it checks.
        seen.bModuleHeld = dlg.m_pModule.Get() != nullptr;
        seen.nTimer = dlg.m_nTimer;
    };
}

// Wait condition for a Connect that starts from "Disconnected". An open box also ends the wait, so
// a failed Connect moves on to the logging step. After an earlier success it is true at once, so a
// second Connect needs a more exact condition.
bool StatusChanged(ExampleDlgUnderTest& dlg)
{
    return ItemText(dlg.m_hWnd, IDC_STATUS) != "Disconnected" || !ThreadMessageBoxes().empty();
}
}  // namespace

TEST_F(DialogTest, ConnectRunsEverySetUpStepAndShowsTheDeviceName)
{
    // The expected list holds SetDlgItemText and SysFreeString entries, so both spies must be in
    // place before the dialog runs and stay alive until it closes.
    TextSpy texts;
    StringFreeSpy frees;
    ExampleDlgUnderTest dlg;
    Seen seen;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("status changes", [&] { return StatusChanged(dlg); });
    NoteAnyMessageBox(script, dlg)
        .Do("read the dialog", Read(dlg, seen))
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    // The steps above are only queued; they run while this call keeps the dialog open, and the
    // click on Close ends it with IDOK.
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // The name is freed before the identity reference goes, which keeps the
    // device object alive until then.
    const std::vector<std::string> expectedCalls = expected::Joined(
        {expected::ConnectCalls(1),
         {"SetDlgItemText(IDC_STATUS, \"Connected to Fake Sensor\")",
          "SysFreeString(\"Fake Sensor\")", expected::DeviceReleased(1)}});
    // The list ends with the device's release and names no release of the module, so closing the
    // dialog must leave the module held.
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    EXPECT_EQ(seen.status, "Connected to Fake Sensor");
    EXPECT_EQ(seen.start, "&Start");
    EXPECT_TRUE(seen.bModuleHeld);
    EXPECT_EQ(seen.nTimer, 0u);
    // Checked after the dialog has closed but while dlg still exists: its m_pModule accounts for
    // the one object. A leaked device reference would make the count 2.
    EXPECT_EQ(fake.LiveObjects(), 1) << "only the module object is left while connected";

    // The log length before Disconnect marks where its entries begin, so the set-up calls already
    // compared stay out of the second comparison.
    const size_t nMark = CallLog::Get().Entries().size();
    dlg.Disconnect();
    EXPECT_SEQUENCE(expected::ReleaseModule(1), LogFrom(nMark));
}

TEST_F(DialogTest, ConnectTreatsEveryNonNegativeResultAsSuccess)
{
    TextSpy texts;
    // S_FALSE is 1: a success code, yet not equal to S_OK. A step that compared its result with
    // S_OK would stop the set-up there and shorten the sequence, so one run with all six results
    // replaced covers the whole chain.
    for (const char* operation :
         {"Module.Create", "Open", "Configure", "GetDevice", "QueryIdentity", "GetName"})
        fake.script.Fail(operation, S_FALSE);
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("status changes", [&] { return StatusChanged(dlg); });
    NoteAnyMessageBox(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_SEQUENCE(expected::SuccessfulConnect(1, "\"Connected to Fake Sensor\""),
                    CallLog::Get().Entries());
}

// One failing step of the set-up.
struct ConnectFailure
{
    // Serves as the printed value and as the test name suffix, so it must be unique among the rows
    // and hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // A function and not a result code, because some rows make a call fail while others let it
    // succeed without handing over an object.
    std::function<void(FakeScript&)> arrange;
    // The component calls up to the failure, in order.
    std::vector<std::string> calls;
    // Whether the module object stays held after the failure.
    bool bModuleHeld;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConnectFailure; without it a failing row would be printed as raw bytes.
void PrintTo(const ConnectFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

// Joins the dialog fixture, which supplies fake, with the parameter access behind GetParam.
class ConnectFailureTest : public DialogTest, public ::testing::WithParamInterface<ConnectFailure>
{
};

TEST_P(ConnectFailureTest, ShowsOneBoxChangesNoTextAndHoldsWhatWasCreated)
{
    const ConnectFailure& failure = GetParam();
    failure.arrange(fake.script);
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    Seen seen;
    UiScript script;
    WaitUntilShown(script, dlg).Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
    DismissMessageBox(script, dlg, kCannotConnectText);
    NoteAnyMessageBox(script, dlg)
        .Do("read the dialog", Read(dlg, seen))
        .Do("click Disconnect", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("Disconnect ran", [] { return LogCount(expected::kStartText) == 1; })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // The device reference goes before the box is shown; no text changes
    // until Disconnect, which ends whatever module object was created.
    std::vector<std::string> expectedCalls = failure.calls;
    expectedCalls.push_back(expected::kCannotConnectBox);
    if (failure.bModuleHeld)
        expected::Append(expectedCalls, expected::DisconnectHeld(1));
    else
        expected::Append(expectedCalls, {expected::kStatusDisconnected, expected::kStartText});
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    EXPECT_EQ(seen.status, "Disconnected");
    EXPECT_EQ(seen.start, "&Start");
    EXPECT_EQ(seen.bModuleHeld, failure.bModuleHeld);
    EXPECT_EQ(seen.nTimer, 0u);
    EXPECT_EQ(dlg.m_pModule.Get(), nullptr);
}

// The second argument of ConnectCalls is how many set-up calls are expected, the failing one
// included: Open is call 2, Configure 3, GetDevice 4 and the identity query 5. Rows that stop at
// call 5 already have a device, so its release follows; rows that stop at call 4 have none.
// Several rows report success but deliver a null pointer, so checking the result code alone is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ConnectFailureTest,
    ::testing::Values(
        ConnectFailure{"CreationFails",
                       [](FakeScript& s) { s.Fail("Module.Create", REGDB_E_CLASSNOTREG); },
                       {"Module.Create"},
                       false},
        ConnectFailure{"CreationSucceedsWithoutAnObject",
                       [](FakeScript& s) { s.createsNoObject.insert("Module.Create"); },
                       {"Module.Create"},
                       false},
        ConnectFailure{"OpenFails", [](FakeScript& s) { s.Fail("Open"); },
                       expected::ConnectCalls(1, 2), true},
        ConnectFailure{"ConfigureFails", [](FakeScript& s) { s.Fail("Configure", E_UNEXPECTED); },
                       expected::ConnectCalls(1, 3), true},
        ConnectFailure{"GetDeviceFails", [](FakeScript& s) { s.Fail("GetDevice"); },
                       expected::ConnectCalls(1, 4), true},
        ConnectFailure{"GetDeviceSucceedsWithoutAnObject",
                       [](FakeScript& s) { s.device = FakeScript::Device::NoObject; },
                       expected::ConnectCalls(1, 4), true},
        ConnectFailure{"DeviceHasNoIdentity",
                       [](FakeScript& s) { s.device = FakeScript::Device::WithoutIdentity; },
                       expected::Joined({expected::ConnectCalls(1, 5), {"Device1.Released"}}),
                       true},
        ConnectFailure{"IdentityQueryFails", [](FakeScript& s) { s.Fail("QueryIdentity", E_FAIL); },
                       expected::Joined({expected::ConnectCalls(1, 5), {"Device1.Released"}}),
                       true},
        ConnectFailure{"IdentityQuerySucceedsWithoutAnInterface",
                       [](FakeScript& s) { s.device = FakeScript::Device::IdentityNull; },
                       expected::Joined({expected::ConnectCalls(1, 5), {"Device1.Released"}}),
                       true}),
    [](const ::testing::TestParamInfo<ConnectFailure>& row)
    { return std::string(row.param.name); });

TEST_F(DialogTest, ConnectWithoutTheClassRegisteredHoldsNothingAndStartSaysSo)
{
    // The real COM lookup fails: nothing is registered for the class.
    fake.Revoke();
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    Seen seen;
    UiScript script;
    WaitUntilShown(script, dlg).Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
    DismissMessageBox(script, dlg, kCannotConnectText);
    script.Do("read the dialog", Read(dlg, seen))
        .Do("click Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); });
    DismissMessageBox(script, dlg, "no connection");
    NoteAnyMessageBox(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    const std::vector<std::string> expectedCalls = {expected::kCannotConnectBox,
                                                    expected::kNoConnectionBox};
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    EXPECT_FALSE(seen.bModuleHeld);
    EXPECT_EQ(seen.status, "Disconnected");
}

TEST_F(DialogTest, StartAfterAFailedCreationReportsThatNoDeviceIsConnected)
{
    fake.script.Fail("Module.Create", REGDB_E_CLASSNOTREG);
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg).Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
    DismissMessageBox(script, dlg, kCannotConnectText);
    script.Do("click Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); });
    DismissMessageBox(script, dlg, "no connection");
    NoteAnyMessageBox(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    const std::vector<std::string> expectedCalls = {
        expected::kModuleCreated, expected::kCannotConnectBox, expected::kNoConnectionBox};
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
}

TEST_F(DialogTest, StartAfterAFailedOpenReadsTheLimitsFromTheHeldModule)
{
    fake.script.Fail("Open");
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg).Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
    DismissMessageBox(script, dlg, kCannotConnectText);
    script.Do("click Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); })
        .Wait("polling",
              [&] {
                  return ItemText(dlg.m_hWnd, IDC_START) == "&Stop" ||
                         !ThreadMessageBoxes().empty();
              });
    NoteAnyMessageBox(script, dlg)
        .Do("click Disconnect", [&] { ClickButton(dlg.m_hWnd, IDC_DISCONNECT); })
        .Wait("released", [] { return LogCount("Module1.Released") == 1; })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // The filter keeps the component calls, the box and the timer calls.
    const std::vector<std::string> expectedCalls = expected::Joined(
        {expected::ConnectCalls(1, 2),
         {expected::kCannotConnectBox},
         expected::StartScan(1),
         expected::FirstOf(expected::LimitsRead(1), 4),
         {expected::kPollingTimer, expected::kPollingTimerKilled},
         expected::ReleaseModule(1)});
    EXPECT_SEQUENCE(expectedCalls, LogFiltered({"Module", "MessageBox", "SetTimer", "KillTimer"}));
}

TEST_F(DialogTest, ConnectAfterAFailedSetUpEndsTheHeldModuleFirst)
{
    fake.script.Fail("Configure");
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    UiScript script;
    WaitUntilShown(script, dlg).Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); });
    DismissMessageBox(script, dlg, kCannotConnectText);
    script.Do("click Connect again", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("status changes", [&] { return StatusChanged(dlg); });
    NoteAnyMessageBox(script, dlg).Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    std::vector<std::string> expectedCalls = expected::Joined(
        {expected::ConnectCalls(1, 3), {expected::kCannotConnectBox}});
    expected::Append(expectedCalls, expected::DisconnectHeld(1));
    // The failed set-up never got a device object: the first one is the
    // second module's.
    expected::Append(expectedCalls,
                     expected::SuccessfulConnect(2, "\"Connected to Fake Sensor\"", 1));
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
}

TEST_F(DialogTest, ConnectTwiceEndsTheFirstModuleBeforeCreatingTheSecond)
{
    TextSpy texts;
    ExampleDlgUnderTest dlg;
    Seen seen;
    // Held by pointer because the watcher needs the window handle, which exists only once the
    // dialog is shown; a script step creates it.
    std::unique_ptr<CreationTimeTexts> creationTexts;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("watch creation",
            [&] { creationTexts = std::make_unique<CreationTimeTexts>(dlg.m_hWnd); })
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("first status", [&] { return StatusChanged(dlg); });
    NoteAnyMessageBox(script, dlg)
        .Do("click Connect to a second device",
            [&]
            {
                // Changed before the click, so that the second Connect picks it up and its status
                // text differs from the first.
                fake.script.name = std::wstring(L"Second Sensor");
                ClickButton(dlg.m_hWnd, IDC_CONNECT);
            })
        .Wait("second status",
              [&]
              {
                  // StatusChanged would not do here: the status still reads "Connected to Fake
                  // Sensor" from the first Connect, so the wait names the new text.
                  return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Second Sensor" ||
                         !ThreadMessageBoxes().empty();
              });
    NoteAnyMessageBox(script, dlg)
        .Do("read the dialog", Read(dlg, seen))
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    creationTexts.reset();

    // Records both texts at the moment of creation. The entry is expected twice: the first time it
    // shows the initial texts, the second time it proves that they were reset before module 2 was
    // created, not afterwards.
    const std::string creationSeen =
        "CoCreateInstance: IDC_STATUS \"Disconnected\", IDC_START \"&Start\"";
    std::vector<std::string> expectedCalls = {creationSeen};
    expected::Append(expectedCalls, expected::SuccessfulConnect(1, "\"Connected to Fake Sensor\""));
    expected::Append(expectedCalls, expected::DisconnectHeld(1));
    expectedCalls.push_back(creationSeen);
    expected::Append(expectedCalls,
                     expected::SuccessfulConnect(2, "\"Connected to Second Sensor\""));
    EXPECT_SEQUENCE(expectedCalls, CallLog::Get().Entries());
    EXPECT_EQ(seen.status, "Connected to Second Sensor");
    EXPECT_TRUE(seen.bModuleHeld);
    EXPECT_EQ(LogCount("Module1.Released"), 1);
}

TEST_F(DialogTest, ConnectWhilePollingEndsPollingAndResetsTheTextsBeforeCreating)
{
    TextSpy texts;
    TimerSpy timers;
    ExampleDlgUnderTest dlg;
    Seen seen;
    std::unique_ptr<CreationTimeTexts> creationTexts;
    size_t nMark = 0;
    size_t nAfterConnect = 0;
    DWORD nConnectedAt = 0;
    // Starts as TRUE so that the test fails if the step that looks for the timer never runs.
    BOOL bTimerLeft = TRUE;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("connected", [&] { return StatusChanged(dlg); })
        .Do("click Start", [&] { ClickButton(dlg.m_hWnd, IDC_START); });
    // A logged reading proves that the timer is live on module 1 before Connect is clicked again;
    // otherwise the test could pass without any polling to end.
    WaitForLogEntry(script, "Module1.ReadRaw(7)")
        .Do("watch creation and click Connect",
            [&]
            {
                // Created only now, so that the first creation leaves no entry, and before the
                // mark, so that the slice starts with what the second click causes.
                creationTexts = std::make_unique<CreationTimeTexts>(dlg.m_hWnd);
                nMark = CallLog::Get().Entries().size();
                ClickButton(dlg.m_hWnd, IDC_CONNECT);
            })
        .Wait("connected again", [] { return LogCount("Device2.Released") == 1; })
        .Do("read the dialog",
            [&]
            {
                // The second pair of parentheses runs the function that Read returns; without it
                // nothing would be read.
                Read(dlg, seen)();
                nAfterConnect = CallLog::Get().Entries().size();
                // The wait subtracts unsigned tick counts, which stays right when the counter
                // wraps: from 0xFFFFFF00 to 0x00000200 gives 0x300, or 768 ms.
                nConnectedAt = ::GetTickCount();
            })
        // Two polling periods: a timer left running would have read again.
        .Wait("two polling periods", [&] { return ::GetTickCount() - nConnectedAt > 1100; })
        .Do("look for the old timer",
            [&]
            {
                creationTexts.reset();
                // KillTimer returns nonzero if timer 1 still exists. It has to be asked before
                // Close, because destroying the window removes its timers as well.
                bTimerLeft = ::KillTimer(dlg.m_hWnd, 1);
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    const std::vector<std::string> expectedCalls = expected::Joined(
        {expected::DisconnectPolling(1),
         {"CoCreateInstance: IDC_STATUS \"Disconnected\", IDC_START \"&Start\""},
         expected::SuccessfulConnect(2, "\"Connected to Fake Sensor\"")});
    // LogFrom runs to the end of the log, so the tail is cut off: with marks 40 and 65, the first
    // 25 entries remain. Whatever is logged during the two-period wait or by the timer check stays
    // out.
    std::vector<std::string> connectCalls = LogFrom(nMark);
    connectCalls.resize(nAfterConnect - nMark);
    EXPECT_SEQUENCE(expectedCalls, connectCalls);
    EXPECT_EQ(seen.nTimer, 0u);
    EXPECT_EQ(seen.start, "&Start");
    EXPECT_EQ(seen.status, "Connected to Fake Sensor");
    // Looks at the part of the log cut off above. Together with the timer check it covers a timer
    // that outlived Disconnect even though m_nTimer reads 0.
    EXPECT_TRUE(LogFiltered({"Module2.ReadRaw"}, nAfterConnect).empty()) << "polling went on";
    EXPECT_FALSE(bTimerLeft) << "the polling timer still existed";
}
