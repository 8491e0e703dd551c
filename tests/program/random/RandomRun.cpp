#include "RandomRun.h"

#include "RunGuard.h"

#include <AboutProbe.h>
#include <AppRunFixture.h>
#include <CallLog.h>
#include <DialogHarness.h>
#include <ExpectedCalls.h>
#include <FakeComponent.h>
#include "app/ExampleHelp.h"
#include <MessageBoxProbe.h>
#include <SessionEnd.h>

#include "resource.h"
#include "ui/MessageTexts.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace
{
const char kConnectedPrefix[] = "Connected to ";

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "Module2" of "Module2.Open(0)", for the fake's counted objects; empty for
// every other entry.
std::string ObjectOf(const std::string& entry)
{
    for (const char* pszKind : {"Module", "Device", "Runtime"})
    {
        const std::string kind = pszKind;
        if (!StartsWith(entry, kind))
            continue;
        size_t i = kind.size();
        while (i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i])))
            ++i;
        if (i > kind.size() && i < entry.size() && entry[i] == '.')
            return entry.substr(0, i);
    }
    return {};
}

std::string OneLine(std::string text)
{
    for (const auto& [c, escaped] : {std::pair<char, const char*>{'\n', "\\n"}, {'\r', "\\r"}})
    {
        for (size_t i = 0; (i = text.find(c, i)) != std::string::npos; i += 2)
            text.replace(i, 1, escaped);
    }
    return text;
}

// A box's text for the log: the help topics are long.
std::string Shortened(const std::string& text)
{
    return text.size() <= 90 ? text : text.substr(0, 80) + "...";
}

struct CloseWay
{
    const char* name;
    void (*close)(HWND hMain);
};

// The run in progress, for the replacements of the program's calls.
RandomRun* activeRun = nullptr;
WNDPROC nextMainDialogProc = nullptr;
const char kMainDialogGone[] = "the main dialog's window goes";

const char* ClickName(int nClick)
{
    switch (nClick)
    {
    case IDC_CONNECT:
        return "Connect";
    case IDC_DISCONNECT:
        return "Disconnect";
    case IDC_START:
        return "Start/Stop";
    case IDOK:
        return "OK";
    case FakeScript::kAboutCommand:
        return "About";
    case FakeScript::kSessionEnd:
        return "the session's end";
    case FakeScript::kSessionEndCalledOff:
        return "a session end called off";
    default:
        return "a control";
    }
}

bool IsReading(const std::string& entry)
{
    return StartsWith(entry, "PBM_SETPOS(") || StartsWith(entry, "SetDlgItemText(Tobj1 value") ||
           StartsWith(entry, "SetDlgItemText(Tamb value");
}

const CloseWay kCloseWays[] = {
    {"Close", [](HWND hMain) { ClickButton(hMain, IDOK); }},
    {"Close by the close box",
     [](HWND hMain) { ::PostMessageA(hMain, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Close by Alt+F4", [](HWND hMain) { PostAltKey(FocusIn(hMain), VK_F4); }},
};
}  // namespace

bool IsProgramsOwnBox(const std::string& caption, const std::string& text)
{
    if (caption == kMessageCaption)
        return text == kCannotConnectText || text == kNoConnectionText || text == kNoDataText ||
               text == kNoTimerText;
    for (const AFX_HELP_TOPIC* pTopic = exampleHelpTopics; pTopic->pszText != nullptr; ++pTopic)
    {
        if (caption == pTopic->pszTitle && text == pTopic->pszText)
            return true;
    }
    return false;
}

RandomRun::RandomRun(uint64_t nSeed, HWND* phMainDialog, DisplayRecorder& recorder)
    : m_nSeed(nSeed), m_rng(nSeed), m_phMain(phMainDialog), m_recorder(recorder)
{
    m_plan = RandomFaultPlan(m_rng);
    m_plan.script.clickMade = [this](int nClick, HWND hTarget) { ClickedInCall(nClick, hTarget); };
    m_nEventsPlanned = m_rng.Between(50, 200);
    m_recorder.timerResult = 1;
    activeRun = this;
    m_recorder.beforeSetTimer = [this](HWND hWnd) { PlanSetTimer(hWnd); };
}

RandomRun::~RandomRun()
{
    m_recorder.beforeSetTimer = nullptr;
    activeRun = nullptr;
}

void RandomRun::PlanSetTimer(HWND hWnd)
{
    if (hWnd != *m_phMain)
        return;
    UINT_PTR nResult = 1;
    if (!m_plan.timerResults.empty())
    {
        nResult = m_plan.timerResults.front();
        m_plan.timerResults.pop_front();
    }
    m_recorder.timerResult = nResult;
    m_timerGiven.push_back(nResult);
}

void RandomRun::WatchMainDialog()
{
    nextMainDialogProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(*m_phMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainDialogProc)));
}

LRESULT CALLBACK RandomRun::MainDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC pfnNext = nextMainDialogProc;
    if (message == WM_DESTROY)
    {
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnNext));
        if (activeRun != nullptr)
            activeRun->m_bMainDialogGone = true;
        CallLog::Get().Add(kMainDialogGone);
    }
    return ::CallWindowProcA(pfnNext, hWnd, message, wParam, lParam);
}

void RandomRun::ClickedInCall(int nClick, HWND hTarget)
{
    const bool bClose = nClick == IDOK && hTarget == *m_phMain;
    Event(std::string(bClose ? "Close" : ClickName(nClick)) + " clicked inside a call");
    m_bClosedInCall = m_bClosedInCall || bClose;
    if (nClick == FakeScript::kSessionEnd && !m_bSessionEnded)
    {
        m_bSessionEnded = true;
        m_bSessionEndedInCall = true;
    }
}

void RandomRun::AddSteps(UiScript& script)
{
    *m_phMain = nullptr;
    script.Wait("the main dialog", [this] { return (*m_phMain = ShownMainDialog()) != nullptr; })
        .Do("register the fake component",
            [this]
            {
                WatchMainDialog();
                FakeComponent::Get().Register();
            });
    for (int i = 0; i < m_nEventsPlanned; ++i)
        script.Do(Printf("event %d", i + 1), [this] { Act(); });
    script.Wait("every box and the About box closed", [this] { return SettleForClose(); })
        .Do("close the main dialog", [this] { Close(); });
}

void RandomRun::Event(const std::string& name)
{
    m_events.push_back(name);
    RunGuard::Progress();
    CallLog::Get().Add("> " + name);
}

void RandomRun::Break(const std::string& what)
{
    m_breaks.push_back(Printf("after event %zu: ", m_events.size()) + what);
}

void RandomRun::Observe()
{
    const std::vector<std::string>& entries = CallLog::Get().Entries();
    for (; m_nLogSeen < entries.size(); ++m_nLogSeen)
        ObserveEntry(entries[m_nLogSeen], m_nLogSeen);
    ObserveBoxes();
    // The box entries just added.
    for (; m_nLogSeen < entries.size(); ++m_nLogSeen)
        ObserveEntry(entries[m_nLogSeen], m_nLogSeen);
}

void RandomRun::ObserveEntry(const std::string& entry, size_t nIndex)
{
    if (StartsWith(entry, "SetTimer("))
    {
        UINT_PTR nResult = 1;
        if (!m_timerGiven.empty())
        {
            nResult = m_timerGiven.front();
            m_timerGiven.pop_front();
        }
        if (m_bTimerRuns)
            Break("SetTimer is called while the timer runs");
        m_bTimerRuns = m_bTimerRuns || nResult != 0;
        m_nFaults += nResult == 0 ? 1 : 0;
        return;
    }
    if (IsReading(entry) && !m_bTimerRuns)
    {
        Break("a reading is shown while polling stands still: " + entry);
        return;
    }
    if (StartsWith(entry, "KillTimer("))
    {
        m_bTimerRuns = false;
        return;
    }
    if (entry == std::string("box: ") + kMessageCaption + ": " + kCannotConnectText)
    {
        m_nLastConnectFailure = nIndex + 1;
        return;
    }
    const std::string object = ObjectOf(entry);
    if (object.empty())
        return;
    if (m_released.count(object) != 0)
    {
        Break("a call on the released " + object + ": " + entry);
        return;
    }
    if (entry == object + ".Released")
    {
        m_alive.erase(object);
        m_released.insert(object);
        return;
    }
    m_alive.emplace(object, nIndex);
}

void RandomRun::ObserveBoxes()
{
    std::set<HWND> open;
    for (HWND hBox : ThreadMessageBoxes())
    {
        open.insert(hBox);
        if (m_openBoxes.count(hBox) != 0)
            continue;
        const MessageBoxSeen box = ReadMessageBox(hBox);
        CallLog::Get().Add("box: " + box.caption + ": " + Shortened(OneLine(box.text)));
        if (!IsProgramsOwnBox(box.caption, box.text))
            Break("a box that is none of the program's own: \"" + box.caption + "\", \"" +
                  OneLine(box.text) + "\"");
        const bool bStartFailed = box.text == kNoDataText || box.text == kNoTimerText;
        if (bStartFailed && m_bTimerRuns)
            Break("\"" + box.text + "\" is shown while polling runs");
    }
    m_openBoxes = open;
}

RandomRun::Top RandomRun::TopWindow(HWND* phTop) const
{
    if (HWND hBox = TopMessageBox())
    {
        *phTop = hBox;
        return Top::Box;
    }
    if (HWND hAbout = FindAboutBox(*m_phMain))
    {
        *phTop = hAbout;
        return Top::About;
    }
    *phTop = *m_phMain;
    return Top::Main;
}

void RandomRun::CheckSettled()
{
    HWND hMain = *m_phMain;
    if (hMain == nullptr || !::IsWindow(hMain))
    {
        Break("the main dialog is gone");
        return;
    }
    std::vector<std::string> modules;
    for (const auto& [object, nFirst] : m_alive)
    {
        if (StartsWith(object, "Device"))
            Break(object + " is still referenced after the action ended");
        else if (StartsWith(object, "Module"))
            modules.push_back(object);
    }
    if (modules.size() > 1)
        Break(Printf("%zu module objects are alive", modules.size()));
    const bool bHeld = !modules.empty();
    const std::string status = OneLine(ItemText(hMain, IDC_STATUS));
    const std::string button = ItemText(hMain, IDC_START);
    const bool bConnectedText = StartsWith(status, kConnectedPrefix);
    if (bConnectedText && !bHeld)
        Break("the status line reads \"" + status + "\" while no module object is held");
    if (!bConnectedText && status != "Disconnected")
        Break("the status line reads \"" + status + "\"");
    if (!bConnectedText && bHeld && m_alive.at(modules.front()) > m_nLastConnectFailure)
        Break(modules.front() + " is held while the status line reads \"" + status +
              "\", and no \"Cannot connect to device\" followed its creation");
    if (button != "&Start" && button != "&Stop")
        Break("the Start button reads \"" + button + "\"");
    if ((button == "&Stop") != m_bTimerRuns)
        Break("the Start button reads \"" + button + "\" while the timer " +
              (m_bTimerRuns ? "runs" : "does not run"));
    if (m_bTimerRuns && !bHeld)
        Break("the timer runs while no module object is held");
}

void RandomRun::Tick()
{
    std::string name = "tick";
    if (m_rng.Percent(50))
    {
        // Tobj1 is read first, then Tamb.
        for (LONG nRegister : {7L, 6L})
        {
            auto [hr, nRaw] = RandomReading(m_rng);
            FakeComponent::Get().script.reads[nRegister].push_back({hr, nRaw});
            m_readings[nRegister].push_back(hr);
            name += Printf(" %ld:%u", nRegister, nRaw) + (hr == S_OK ? "" : "/" + HResultName(hr));
        }
    }
    Event(name);
    ::PostMessageA(*m_phMain, WM_TIMER, 1, 0);
}

void RandomRun::Act()
{
    if (m_bMainDialogGone)
        return;  // closed by a click inside a call: the program is ending
    Observe();
    HWND hTop = nullptr;
    const Top top = TopWindow(&hTop);
    SetModifiers(false, false, false);
    if (!m_bSessionEnded && m_rng.Percent(1))
    {
        EndSession();
        return;
    }
    switch (top)
    {
    case Top::Main:
    {
        // Inside a call that runs the message loop the action that made
        // the call has not ended yet; a person may click on all the same.
        if (!FakeComponent::Get().Pumping())
            CheckSettled();
        switch (m_rng.Weighted({12, 8, 12, m_bTimerRuns ? 30 : 3, 4, 4, 3}))
        {
        case 0:
            Event("Connect");
            ClickButton(hTop, IDC_CONNECT);
            break;
        case 1:
            Event("Disconnect");
            ClickButton(hTop, IDC_DISCONNECT);
            break;
        case 2:
            Event("Start/Stop");
            ClickButton(hTop, IDC_START);
            break;
        case 3:
            Tick();
            break;
        case 4:
            Event("About");
            ::PostMessageA(hTop, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            break;
        case 5:
            Event("Esc");
            PostKey(FocusIn(hTop), VK_ESCAPE);
            break;
        default:
            Event("F1");
            PostKey(FocusIn(hTop), VK_F1);
            break;
        }
        break;
    }
    case Top::Box:
    case Top::About:
    {
        const char* pszWhat = top == Top::Box ? "box" : "About box";
        switch (m_rng.Weighted({10, 6, m_bTimerRuns ? 8 : 1, 2}))
        {
        case 0:
            Event(std::string(pszWhat) + " OK");
            if (top == Top::Box)
                ::PostMessageA(hTop, WM_COMMAND, IDOK, 0);
            else
                ClickButton(hTop, IDOK);
            break;
        case 1:
            Event(std::string(pszWhat) + " Esc");
            PostKey(FocusIn(hTop), VK_ESCAPE);
            break;
        case 2:
            Tick();
            break;
        default:
            Event(std::string("F1 in the ") + pszWhat);
            PostKey(FocusIn(hTop), VK_F1);
            break;
        }
        break;
    }
    }
}

// What Windows sends at log-off, whatever is on top and even inside a
// call; most are called off, as a program of another says no.
void RandomRun::EndSession()
{
    const bool bEnding = m_rng.Percent(40);
    Event(bEnding ? "the session's end" : "a session end called off");
    if (bEnding)
    {
        m_bSessionEnded = true;
        m_bSessionEndedInCall = FakeComponent::Get().Pumping();
        for (const auto& [object, nFirst] : m_alive)
        {
            if (StartsWith(object, "Module"))
                m_modulesAtSessionEnd.push_back(object);
        }
    }
    SendSessionEnd(*m_phMain, bEnding);
}

bool RandomRun::SettleForClose()
{
    if (m_bMainDialogGone)
        return true;
    Observe();
    HWND hTop = nullptr;
    switch (TopWindow(&hTop))
    {
    case Top::Box:
        Event("box OK");
        ::PostMessageA(hTop, WM_COMMAND, IDOK, 0);
        return false;
    case Top::About:
        Event("About box OK");
        ClickButton(hTop, IDOK);
        return false;
    case Top::Main:
        break;
    }
    if (FakeComponent::Get().Pumping())
        return false;
    CheckSettled();
    return true;
}

void RandomRun::Close()
{
    if (m_bMainDialogGone)
        return;
    const CloseWay& way = kCloseWays[m_rng.Between(0, 2)];
    Event(way.name);
    way.close(*m_phMain);
}

void RandomRun::CheckEnd(const UiScript& script, const std::vector<std::string>& programLog,
                         int nLiveObjectsBefore)
{
    FakeComponent& fake = FakeComponent::Get();
    if (!script.TimedOutOn().empty())
        Break("the run stuck waiting for: " + script.TimedOutOn());
    else if (!script.Finished() && !m_bClosedInCall && !m_bSessionEnded)
        Break("the program ended before the events did");
    if (m_bSessionEnded)
        CheckSessionEnd(programLog);
    else
        CheckExit(programLog);
    const std::vector<std::string>& entries = CallLog::Get().Entries();
    for (; m_nLogSeen < entries.size(); ++m_nLogSeen)
        ObserveEntry(entries[m_nLogSeen], m_nLogSeen);

    if (!ThreadMessageBoxes().empty() || !ThreadDialogs().empty())
        Break("a window is still open after the program ended");
    if (fake.LiveObjects() != nLiveObjectsBefore)
        Break(Printf("%d fake objects are still referenced",
                     fake.LiveObjects() - nLiveObjectsBefore));
    if (fake.FactoryReferences() != 0)
        Break(Printf("the class factories keep %d references", fake.FactoryReferences()));
    if (fake.UnfreedStrings() != 0)
        Break(Printf("%d strings from the component were not freed", fake.UnfreedStrings()));
    if (fake.DoubleFrees() != 0)
        Break(Printf("%d strings were freed twice", fake.DoubleFrees()));
    if (const int nLeft = LeaveApartment())
        Break(Printf("%d initialisations of COM were left on the thread", nLeft));

    m_nFaults += FaultsMet(m_plan, fake.script, entries);
    for (const auto& [nRegister, given] : m_readings)
    {
        const size_t nLeft = fake.script.reads[nRegister].size();
        for (size_t i = 0; i + nLeft < given.size(); ++i)
            m_nFaults += given[i] != S_OK ? 1 : 0;
    }
}

// What the program must do once the main dialog's window is gone: halt,
// close and release the module held, then the runtime's Shutdown, then COM.
void RandomRun::CheckExit(const std::vector<std::string>& programLog)
{
    const std::vector<std::string>& entries = CallLog::Get().Entries();
    for (; m_nLogSeen < entries.size() && entries[m_nLogSeen] != kMainDialogGone; ++m_nLogSeen)
        ObserveEntry(entries[m_nLogSeen], m_nLogSeen);
    auto gone = std::find(programLog.begin(), programLog.end(), kMainDialogGone);
    if (gone == programLog.end())
        return;
    std::vector<std::string> expected;
    for (const auto& [object, nFirst] : m_alive)
    {
        if (StartsWith(object, "Module"))
            expected::Append(expected, expected::ReleaseModule(std::stoi(object.substr(6))));
    }
    auto created = m_plan.script.results.find(expected::kRuntimeCreated);
    const bool bCreated = created == m_plan.script.results.end() || created->second.empty() ||
                          SUCCEEDED(created->second.front());
    const bool bShutDown = bCreated &&
                           m_plan.script.createsNoObject.count(expected::kRuntimeCreated) == 0;
    expected::Append(expected, bShutDown ? expected::RuntimeShutdown()
                                         : std::vector<std::string>{expected::kRuntimeCreated});
    expected.push_back(expected::kComEnded);
    const std::vector<std::string> exit(gone + 1, programLog.end());
    ::testing::AssertionResult same = SequencesEqual(expected, exit);
    if (!same)
        Break(std::string("the exit sequence differs: ") + same.message());
}

// Once the session has ended: the exit's component work once, before
// WM_ENDSESSION returned unless it came inside a call, in the exit's order
// for the modules alive then; no component call after CoUninitialize.
// Inside a call, see CheckSessionEndInCall.
void RandomRun::CheckSessionEnd(const std::vector<std::string>& programLog)
{
    const std::vector<std::string>& entries = CallLog::Get().Entries();
    for (; m_nLogSeen < entries.size(); ++m_nLogSeen)
        ObserveEntry(entries[m_nLogSeen], m_nLogSeen);
    auto ending = std::find(programLog.begin(), programLog.end(), session_end::kEnding);
    auto uninitialized = std::find(ending, programLog.end(), "CoUninitialize()");
    if (ending == programLog.end() || uninitialized == programLog.end())
    {
        Break("the session ended, and COM was not left");
        return;
    }
    auto returned = std::find(ending, programLog.end(), session_end::kReturned);
    if (!m_bSessionEndedInCall && returned < uninitialized)
        Break("WM_ENDSESSION returned before the exit had run");
    for (auto it = uninitialized + 1; it != programLog.end(); ++it)
    {
        if (!ObjectOf(*it).empty() || StartsWith(*it, "Module.") || StartsWith(*it, "Runtime.") ||
            *it == "CoUninitialize()")
            Break("a call after the exit's CoUninitialize: " + *it);
    }
    if (std::count(ending, uninitialized, "Runtime.Create") != 1)
        Break("the runtime was not created once for the exit");
    if (m_bSessionEndedInCall)
    {
        CheckSessionEndInCall(programLog, ending, returned, uninitialized);
        return;
    }
    std::vector<std::string> expected;
    for (const std::string& module : m_modulesAtSessionEnd)
        expected.insert(expected.end(), {module + ".Halt(0)", module + ".Close(-1)"});
    expected.push_back("Runtime.Create");
    std::vector<std::string> exit;
    for (auto it = ending; it != uninitialized; ++it)
    {
        if (StartsWith(*it, "Runtime.") ||
            (StartsWith(*it, "Module") &&
             (it->find(".Halt(") != std::string::npos || it->find(".Close(") != std::string::npos)))
            exit.push_back(*it);
    }
    ::testing::AssertionResult same = SequencesEqual(expected, exit);
    if (!same)
        Break(std::string("the exit at the session's end differs: ") + same.message());
}

// Inside a call: every module halted or closed for the exit was so before
// WM_ENDSESSION returned, but for the Close of a Disconnect that had
// halted its module before the end came (it always closes what it
// halted); the runtime's Shutdown and COM's end came after, once the
// interrupted sequence had let go of its module.
void RandomRun::CheckSessionEndInCall(const std::vector<std::string>& programLog,
                                      std::vector<std::string>::const_iterator ending,
                                      std::vector<std::string>::const_iterator returned,
                                      std::vector<std::string>::const_iterator uninitialized)
{
    if (std::find(ending, returned, "Runtime.Create") != returned)
        Break("the runtime was shut down before the interrupted call had returned");
    for (auto it = returned; it != uninitialized; ++it)
    {
        const bool bHalt = it->find(".Halt(") != std::string::npos;
        const bool bClose = it->find(".Close(") != std::string::npos;
        if (!StartsWith(*it, "Module") || (!bHalt && !bClose))
            continue;
        const std::string module = it->substr(0, it->find('.'));
        const bool bHaltedBefore = std::find(programLog.begin(), ending, module + ".Halt(0)") !=
                                   ending;
        if (bHalt || !bHaltedBefore)
            Break("the device was ended only after WM_ENDSESSION returned: " + *it);
    }
}

std::string RandomRun::Report() const
{
    std::ostringstream report;
    report << "random run with seed " << m_nSeed << ": " << m_breaks.size()
           << " invariant break(s)\n";
    constexpr size_t kShownBreaks = 12;
    for (size_t i = 0; i < m_breaks.size() && i < kShownBreaks; ++i)
        report << "  BREAK " << m_breaks[i] << "\n";
    if (m_breaks.size() > kShownBreaks)
        report << "  ... and " << m_breaks.size() - kShownBreaks << " more\n";
    report << "  fault plan:\n";
    for (const std::string& line : m_plan.lines)
        report << "    " << line << "\n";
    report << "  events (" << m_events.size() << "):";
    for (size_t i = 0; i < m_events.size(); ++i)
        report << (i % 8 == 0 ? "\n    " : ", ") << m_events[i];
    report << "\n  the last calls and events:\n";
    const std::vector<std::string>& entries = CallLog::Get().Entries();
    const size_t nFrom = entries.size() > 60 ? entries.size() - 60 : 0;
    for (size_t i = nFrom; i < entries.size(); ++i)
        report << "    " << entries[i] << "\n";
    report << "  run it again: tools/stress --seed " << m_nSeed << " --runs 1\n";
    return report.str();
}
