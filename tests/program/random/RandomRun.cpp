/*
 * Plays a random session at the program's main dialog and checks it against a model. The
 * constructor draws the fault plan, AddSteps queues the events, and Act picks a click, key or
 * timer tick for the window on top. Calls, events and boxes go into one call log; Observe reads
 * its new entries in order and keeps the model of objects, timer and readings, which CheckSettled
 * compares with the dialog between actions. CheckEnd, called once the program has ended, checks
 * the exit and what was left behind. Break collects the deviations and Report prints them.
 */
#include "RandomRun.h"

#include "RunGuard.h"

#include <AboutProbe.h>
#include <AppRunFixture.h>
#include <CallLog.h>
#include <DialogHarness.h>
#include <ExactReading.h>
#include <ExpectedCalls.h>
#include <FakeComponent.h>
#include "app/ExampleHelp.h"
#include <MessageBoxProbe.h>
#include <SessionEnd.h>

#include "resource.h"
#include "ui/MessageTexts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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
        // A run of digits and a dot are both required, so Module.Create, which names the class and
        // no object, gives an empty string.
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
    // The limit and the cut differ, so a text of 85 characters stays whole and one of 91 becomes
    // 83 with the dots.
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
// Logged when WM_DESTROY arrives. CheckExit splits the log at this entry, so no other entry may
// have the same text.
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
    return StartsWith(entry, "PBM_SETPOS(") ||
           StartsWith(entry, "SetDlgItemText(IDC_TOBJ1_VALUE") ||
           StartsWith(entry, "SetDlgItemText(IDC_TAMB_VALUE");
}

// The two channels: register, bar, value box, and the limits' value numbers.
struct ChannelIds
{
    const char* name;
    LONG nRegister;
    int nBarId;
    int nValueId;
    LONG nLowerValue;
    LONG nUpperValue;
};
// The limits are numbered the opposite way in the two rows: Tobj1 has its lower limit at 2 and its
// upper at 1, Tamb its lower at 20 and its upper at 21.
const ChannelIds kChannels[] = {{"Tobj1", 7, IDC_TOBJ1_BAR, IDC_TOBJ1_VALUE, 2, 1},
                                {"Tamb", 6, IDC_TAMB_BAR, IDC_TAMB_VALUE, 20, 21}};

const ChannelIds* ChannelOfRegister(LONG nRegister)
{
    for (const ChannelIds& channel : kChannels)
    {
        if (channel.nRegister == nRegister)
            return &channel;
    }
    return nullptr;
}

// The range test as the readings' rule states it: a reading is shown when it
// is neither below the lower limit nor above the upper one, and a limit that
// is not a number bounds nothing.
bool Inside(float fValue, float fLower, float fUpper)
{
    // An ordered comparison with a NaN is false, so without the isnan tests such a limit would
    // reject every reading. A reading equal to a limit is inside.
    const bool bAboveLower = std::isnan(fLower) || fValue >= fLower;
    const bool bBelowUpper = std::isnan(fUpper) || fValue <= fUpper;
    return bAboveLower && bBelowUpper;
}

// The text between the quotes of "SetDlgItemText(ID, "TEXT")".
std::string QuotedText(const std::string& entry)
{
    const size_t nOpen = entry.find(", \"");
    // The text starts 3 characters after nOpen and stops before the closing quote and bracket,
    // hence 5 in all. An empty text just fits; an entry of another shape comes back whole.
    if (nOpen == std::string::npos || entry.size() < nOpen + 5)
        return entry;
    return entry.substr(nOpen + 3, entry.size() - nOpen - 5);
}

// BarBack logs this as an event and ObserveEntry waits for the same text, so both must use the
// constant.
const char kBarBack[] = "the bar is its channel's bar again";

// Close draws an index from 0 to 2, so a new way added here needs that range widened too.
const CloseWay kCloseWays[] = {
    {"Close", [](HWND hMain) { ClickButton(hMain, IDOK); }},
    {"Close by the close box",
     [](HWND hMain) { ::PostMessageA(hMain, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Close by Alt+F4", [](HWND hMain) { PostAltKey(FocusIn(hMain), VK_F4); }},
};
}  // namespace

// A box with the program's message caption must carry one of the four message texts and is not
// looked up among the help topics. For other captions, title and text must belong to the same
// topic; the table ends at a null pszText.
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
    // The plan must be drawn before the number of events, as both use m_rng and the order decides
    // what a seed means.
    m_plan = RandomFaultPlan(m_rng);
    // The callbacks capture this object's address, so the run must stay in place for as long as
    // the fake can call them.
    m_plan.script.clickMade = [this](int nClick, HWND hTarget) { ClickedInCall(nClick, hTarget); };
    m_plan.script.readGiven = [this](LONG nRegister, HRESULT hr, USHORT nRaw)
    { ReadGiven(nRegister, hr, nRaw); };
    m_plan.script.duringCall = [this](const std::string& operation) { DuringCall(operation); };
    m_nEventsPlanned = m_rng.Between(50, 200);
    m_recorder.timerResult = 1;
    // The window procedure is a static function and reaches the run through this pointer, so only
    // one run can be active at a time.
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
    // ObserveEntry takes these in the order in which it meets the SetTimer entries in the log;
    // that is how it learns whether each call succeeded.
    m_timerGiven.push_back(nResult);
}

void RandomRun::WatchMainDialog()
{
    nextMainDialogProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(*m_phMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainDialogProc)));
}

// Unhooks itself on WM_DESTROY and logs the marker before passing the message on, so whatever the
// program logs while handling it comes after the marker.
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
    // CallWindowProc is needed because the value SetWindowLongPtr returned may be a handle and not
    // a plain address.
    return ::CallWindowProcA(pfnNext, hWnd, message, wParam, lParam);
}

// Works out, as the fake hands over a raw value, what the dialog should show for it, and keeps
// that for CheckShownReading. A failed read or one outside the limits is expected as dashes.
void RandomRun::ReadGiven(LONG nRegister, HRESULT hr, USHORT nRaw)
{
    const ChannelIds* pChannel = ChannelOfRegister(nRegister);
    if (pChannel == nullptr)
        return;
    const float fLower = m_plan.script.limits.at(pChannel->nLowerValue);
    const float fUpper = m_plan.script.limits.at(pChannel->nUpperValue);
    const ExactReading exact = ExactReadingOf(nRaw);
    GivenRead given;
    // The log's size now is the index the next entry will get, so it marks which entries come
    // after this read.
    given.nLogSize = CallLog::Get().Entries().size();
    given.bInside = SUCCEEDED(hr) && Inside(exact.value, fLower, fUpper);
    given.text = given.bInside ? exact.text : "---";
    given.nPosition = exact.barPosition;
    given.what = Printf("raw %u (%s C), %s, limits %.9g and %.9g", nRaw, exact.celsius.c_str(),
                        HResultName(hr).c_str(), static_cast<double>(fLower),
                        static_cast<double>(fUpper));
    m_given[nRegister].push_back(given);
}

void RandomRun::DuringCall(const std::string& operation)
{
    if (operation != "ReadRaw")
        return;
    // The count goes up on every ReadRaw, before any test can return, so it keeps step with the
    // plan's call numbers. A change planned while another bar is still away is dropped.
    auto planned = m_plan.barChanges.find(++m_nReadCalls);
    const std::vector<std::string>& entries = CallLog::Get().Entries();
    if (planned == m_plan.barChanges.end() || m_hBarAway != nullptr || entries.empty() ||
        *m_phMain == nullptr)
        return;
    // The call just logged names the register.
    const ChannelIds* pChannel = nullptr;
    for (const ChannelIds& channel : kChannels)
    {
        if (entries.back().find(Printf(".ReadRaw(%ld)", channel.nRegister)) != std::string::npos)
            pChannel = &channel;
    }
    HWND hBar = pChannel ? ::GetDlgItem(*m_phMain, pChannel->nBarId) : nullptr;
    if (hBar == nullptr)
        return;
    m_hBarAway = hBar;
    m_nBarAwayId = pChannel->nBarId;
    m_bBarRenumbered = planned->second == BarChange::Renumbered;
    // Either way GetDlgItem on the main dialog no longer finds the bar: it has another id, or it
    // is no longer a direct child.
    if (m_bBarRenumbered)
        ::SetWindowLongPtrA(hBar, GWLP_ID, 999);
    else
        ::SetParent(hBar, ::GetDlgItem(*m_phMain, IDC_STATUS));
    // ObserveEntry recognises this event by its wording and its leading channel name, so the two
    // must change together.
    Event(std::string(pChannel->name) + "'s bar " +
          (m_bBarRenumbered ? "renumbered" : "moved under the status line") + " during its read");
}

void RandomRun::BarBack()
{
    if (m_hBarAway == nullptr)
        return;
    HWND hBar = m_hBarAway;
    // Cleared before the window checks, so a bar that went with its dialog is forgotten and no
    // event is logged for it.
    m_hBarAway = nullptr;
    if (*m_phMain == nullptr || !::IsWindow(*m_phMain) || !::IsWindow(hBar))
        return;
    if (m_bBarRenumbered)
        ::SetWindowLongPtrA(hBar, GWLP_ID, m_nBarAwayId);
    else
        ::SetParent(hBar, *m_phMain);
    Event(kBarBack);
}

// A reading shown: the text or bar position the oracle gives for the last
// read of that channel to return before it.
void RandomRun::CheckShownReading(const std::string& entry, size_t nIndex)
{
    for (const ChannelIds& channel : kChannels)
    {
        const bool bText = StartsWith(entry,
                                      "SetDlgItemText(" + ControlName(channel.nValueId) + ",");
        const bool bBar = StartsWith(entry, "PBM_SETPOS(" + ControlName(channel.nBarId) + ",");
        if (!bText && !bBar)
            continue;
        // A bar lost during the read means that the reading must not reach the value box either,
        // until the bar is back.
        if (bText && channel.nValueId == m_nAwayValueId)
        {
            Break(std::string(channel.name) +
                  " shows a reading after a read during which its bar stopped being its bar: " +
                  entry);
            return;
        }
        const std::vector<GivenRead>& given = m_given[channel.nRegister];
        const GivenRead* pLast = nullptr;
        for (const GivenRead& read : given)
        {
            // Reads are stored in the order they came, so the last match is the latest one before
            // the entry. A read made at log size 40 applies to entry 40 and later, not to entry
            // 39.
            if (read.nLogSize <= nIndex)
                pLast = &read;
        }
        if (pLast == nullptr)
        {
            Break(std::string(channel.name) + " shows a reading before any read: " + entry);
            return;
        }
        if (bText && QuotedText(entry) != pLast->text)
            Break(std::string(channel.name) + " shows \"" + QuotedText(entry) + "\", not \"" +
                  pLast->text + "\", for " + pLast->what);
        // The position is compared only for a reading inside the limits.
        if (bBar && pLast->bInside &&
            entry !=
                Printf("PBM_SETPOS(%s, %d)", ControlName(channel.nBarId).c_str(), pLast->nPosition))
            Break(std::string(channel.name) + "'s bar: " + entry + ", not at " +
                  std::to_string(pLast->nPosition) + ", for " + pLast->what);
        return;
    }
    if (StartsWith(entry, "PBM_SETPOS("))
        Break("a bar position written to a control that is no channel's bar: " + entry);
}

void RandomRun::ClickedInCall(int nClick, HWND hTarget)
{
    // IDOK is the id of Close in the main dialog and of OK in a box, so the target window decides.
    const bool bClose = nClick == IDOK && hTarget == *m_phMain;
    Event(std::string(bClose ? "Close" : ClickName(nClick)) + " clicked inside a call");
    // Once set it stays set: CheckEnd then accepts that the steps did not all run.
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
    // SettleForClose is asked again until it is true, and it closes at most one window each time.
    script.Wait("every box and the About box closed", [this] { return SettleForClose(); })
        .Do("close the main dialog", [this] { Close(); });
}

// The leading mark sets events apart from calls in the log; ObserveEntry looks for it when it
// follows a bar that went away or came back.
void RandomRun::Event(const std::string& name)
{
    m_events.push_back(name);
    RunGuard::Progress();
    CallLog::Get().Add("> " + name);
}

// Records the deviation and lets the run go on, with the number of events so far to place it.
void RandomRun::Break(const std::string& what)
{
    m_breaks.push_back(Printf("after event %zu: ", m_events.size()) + what);
}

// The first pass brings the timer state up to date before ObserveBoxes tests it. That call adds
// entries of its own, which the second pass reads; entries is a reference, so its size grows with
// the log.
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
        // A failed SetTimer does not stop a timer that already runs, hence the or.
        m_bTimerRuns = m_bTimerRuns || nResult != 0;
        // Timer failures are counted here, since FaultsMet does not look at them.
        m_nFaults += nResult == 0 ? 1 : 0;
        return;
    }
    if (IsReading(entry) && !m_bTimerRuns)
    {
        Break("a reading is shown while polling stands still: " + entry);
        return;
    }
    if (IsReading(entry))
    {
        CheckShownReading(entry, nIndex);
        return;
    }
    if (StartsWith(entry, "> ") && entry.find("'s bar ") != std::string::npos &&
        entry.find(" during its read") != std::string::npos)
    {
        m_nAwayValueId = StartsWith(entry, "> Tobj1") ? IDC_TOBJ1_VALUE : IDC_TAMB_VALUE;
        return;
    }
    if (entry == std::string("> ") + kBarBack)
    {
        m_nAwayValueId = 0;
        return;
    }
    if (StartsWith(entry, "KillTimer("))
    {
        m_bTimerRuns = false;
        return;
    }
    if (entry == std::string("box: ") + kMessageCaption + ": " + kCannotConnectText)
    {
        // CheckSettled compares this position with a module's first entry: a module seen before
        // the failed connect may still be held.
        m_nLastConnectFailure = nIndex + 1;
        return;
    }
    const std::string object = ObjectOf(entry);
    if (object.empty())
        return;
    // Tested before the release is handled, so a second release of the same object is reported
    // too.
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
    // emplace leaves an existing key alone, so the value stays the index of the object's first
    // entry.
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
        // ObserveEntry compares this entry with the whole of kCannotConnectText, so that message
        // must stay within 90 characters and on one line.
        CallLog::Get().Add("box: " + box.caption + ": " + Shortened(OneLine(box.text)));
        if (!IsProgramsOwnBox(box.caption, box.text))
            Break("a box that is none of the program's own: \"" + box.caption + "\", \"" +
                  OneLine(box.text) + "\"");
        const bool bStartFailed = box.text == kNoDataText || box.text == kNoTimerText;
        if (bStartFailed && m_bTimerRuns)
            Break("\"" + box.text + "\" is shown while polling runs");
    }
    // Boxes closed meanwhile drop out here, so a later box with the same handle counts as new.
    m_openBoxes = open;
}

// Message boxes are asked for first, since one may lie over the About box and must then be
// answered before it.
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

// These rules hold only between actions: during a Connect or Disconnect the module, the status
// line and the button may disagree for a while. Callers first make sure that no box is on top and
// no call is pumping.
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
              "\", and no \"" + kCannotConnectText + "\" followed its creation");
    if (button != "&Start" && button != "&Stop")
        Break("the Start button reads \"" + button + "\"");
    // Compares what a person sees with the state the log gives through SetTimer and KillTimer.
    if ((button == "&Stop") != m_bTimerRuns)
        Break("the Start button reads \"" + button + "\" while the timer " +
              (m_bTimerRuns ? "runs" : "does not run"));
    if (m_bTimerRuns && !bHeld)
        Break("the timer runs while no module object is held");
}

// About half of the ticks queue a reading for each channel; the others add nothing to the fake's
// script. The WM_TIMER message is posted by hand, so a tick does not wait for real time and can
// also come while the timer is stopped.
void RandomRun::Tick()
{
    std::string name = "tick";
    if (m_rng.Percent(50))
    {
        // Tobj1 is read first, then Tamb.
        for (LONG nRegister : {7L, 6L})
        {
            auto [hr, nRaw] = RandomReading(m_rng);
            // Now and then at one of the channel's limits, where the range
            // test decides.
            const ChannelIds* pChannel = ChannelOfRegister(nRegister);
            const float fLimit = m_plan.script.limits.at(m_rng.Percent(50) ? pChannel->nLowerValue
                                                                           : pChannel->nUpperValue);
            USHORT nAtLimit = 0;
            // RawNextToLimit draws numbers only when the first chance holds. For a limit that no
            // reading comes near it returns false, and the random raw value stays.
            if (m_rng.Percent(30) && RawNextToLimit(m_rng, fLimit, &nAtLimit))
                nRaw = nAtLimit;
            // This goes into the fake's own script; m_readings keeps the results as well, so that
            // CheckEnd can tell how many were used.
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
    // The log must be read first: CheckSettled, the weights below and EndSession use the timer and
    // object state it yields.
    Observe();
    BarBack();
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
        // The position of a weight is the case it selects. A tick has 30 of 73 while the timer
        // runs and 3 of 46 while it does not.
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
        // Set before the message is sent, since the program may do its whole exit while handling
        // it.
        m_bSessionEnded = true;
        m_bSessionEndedInCall = FakeComponent::Get().Pumping();
        // The modules must be noted now, because the exit releases them and m_alive then forgets
        // them.
        for (const auto& [object, nFirst] : m_alive)
        {
            if (StartsWith(object, "Module"))
                m_modulesAtSessionEnd.push_back(object);
        }
    }
    SendSessionEnd(*m_phMain, bEnding);
}

// Polled until true. Each pass answers one window and returns false, so the next pass sees what
// that led to; the final check runs only when nothing is on top and no call is still pumping.
bool RandomRun::SettleForClose()
{
    if (m_bMainDialogGone)
        return true;
    Observe();
    BarBack();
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
    // Either check reads the log itself before the loop below takes the rest. CheckExit stops at
    // the marker of the window's end, so this order must stay: read to the end, m_alive would have
    // lost the modules released during the exit.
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

    // The fake uses up its own script, so the plan still has the full queues to compare with.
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
    // Stops at the marker, so m_alive holds the modules the program still had when its window
    // went.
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
    // A missing or empty queue means S_OK. Shutdown is expected only if the create call succeeded
    // and also gave an object.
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
    // Both positions are in the same log, so comparing them compares the order in time.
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
    // Only Halt, Close and calls on the Runtime class are compared; releases and other calls
    // between them are left out. With Module1 alive the list is Module1.Halt(0),
    // Module1.Close(-1), Runtime.Create.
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
        // A Halt logged before the end excuses a late Close of the same module. With
        // Module1.Halt(0) before the end, a Close of Module1 after the return is accepted, but a
        // late Halt is a break in any case.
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
    // Only the last 60 entries are shown; the test keeps the unsigned subtraction from wrapping
    // for a shorter log.
    const size_t nFrom = entries.size() > 60 ? entries.size() - 60 : 0;
    for (size_t i = nFrom; i < entries.size(); ++i)
        report << "    " << entries[i] << "\n";
    // The seed is enough to repeat the plan and the choice of events, as both are drawn from
    // m_rng.
    report << "  run it again: tools/stress --seed " << m_nSeed << " --runs 1\n";
    return report.str();
}
