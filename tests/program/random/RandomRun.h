// One random run of the whole program against the scripted fake: a random
// fault plan, then 50 to 200 random user events, then Close. After every
// event that has completed (no box or About box open) the dialog must agree
// with what the program holds: the status line reads "Connected to ..." only
// while a module object is held, and "Disconnected" with one held only after
// that module's set-up failed with "Cannot connect to device"; the button
// reads "&Stop" exactly while the timer runs, which it does only with a
// module held; no device object and at most one module object is alive; no
// call reaches a released object. Every box is one of the program's own;
// none of Start's failure boxes shows while polling runs; no reading is
// shown and SetTimer is not called while polling runs or stands still,
// respectively. Every reading shown is what an oracle independent of the
// program makes of the raw value the last read of that channel gave (its
// temperature worked out exactly, the range test spelt out on its own):
// the text, or "---" for a failed read or one outside the limits, and the
// bar's position for one inside; nothing is written to a control that is
// not a channel's bar, and a channel whose bar stopped being its bar while
// it was read shows no reading until the bar is back. After the main
// dialog's window is gone (by Close, or by a
// click of Close made inside a component call): the exit order, every
// reference and string given back, and nothing after CoUninitialize. A
// session end (an event, or sent inside a call) that is called off changes
// nothing; one that ends the session runs the exit before WM_ENDSESSION
// returns (once the call has returned, inside one), in its order, and no
// component call follows it.
#pragma once

#include "FaultPlan.h"
#include "SplitMix.h"

#include <DisplayRecorder.h>
#include <UiScript.h>

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

class RandomRun
{
public:
    // phMainDialog is where the recorder looks for the main dialog; the run
    // sets it once the dialog is shown.
    RandomRun(uint64_t nSeed, HWND* phMainDialog, DisplayRecorder& recorder);
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;
    ~RandomRun();

    // To be given to the fake before the program starts.
    const FaultPlan& Plan() const { return m_plan; }

    // Waits for the main dialog, registers the fake, then the events and
    // Close, each on a tick of its own.
    void AddSteps(UiScript& script);

    // Once InitInstance has returned, with the program's log.
    void CheckEnd(const UiScript& script, const std::vector<std::string>& programLog,
                  int nLiveObjectsBefore);

    uint64_t Seed() const { return m_nSeed; }
    const std::vector<std::string>& Events() const { return m_events; }
    const std::vector<std::string>& Breaks() const { return m_breaks; }
    int Faults() const { return m_nFaults; }

    // The seed, what broke, the plan, the events and the last calls, and
    // the command that runs it again.
    std::string Report() const;

private:
    enum class Top
    {
        Main,
        About,
        Box
    };

    void Act();
    bool SettleForClose();
    void Close();

    // Reads the log entries and windows that are new since the last look.
    void Observe();
    void ObserveEntry(const std::string& entry, size_t nIndex);
    void ObserveBoxes();
    Top TopWindow(HWND* phTop) const;
    void CheckSettled();

    void Event(const std::string& name);
    void Break(const std::string& what);

    void Tick();
    // What the fake's ReadRaw gave, with what the oracle makes of it.
    void ReadGiven(LONG nRegister, HRESULT hr, USHORT nRaw);
    // Inside a call: the planned change of the bar of the channel read.
    void DuringCall(const std::string& operation);
    // The bar changed inside a read made its channel's bar again.
    void BarBack();
    void CheckShownReading(const std::string& entry, size_t nIndex);
    void EndSession();
    void CheckSessionEnd(const std::vector<std::string>& programLog);
    void CheckSessionEndInCall(const std::vector<std::string>& programLog,
                               std::vector<std::string>::const_iterator ending,
                               std::vector<std::string>::const_iterator returned,
                               std::vector<std::string>::const_iterator uninitialized);

    // The fake's clicks inside a call, logged as events of their own.
    void ClickedInCall(int nClick, HWND hTarget);
    // Notes in the log when the main dialog's window goes.
    void WatchMainDialog();
    static LRESULT CALLBACK MainDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Gives each of the program's SetTimer calls its planned result.
    void PlanSetTimer(HWND hWnd);
    void CheckExit(const std::vector<std::string>& programLog);

    uint64_t m_nSeed;
    SplitMix m_rng;
    FaultPlan m_plan;
    HWND* m_phMain;
    DisplayRecorder& m_recorder;
    int m_nEventsPlanned = 0;

    std::vector<std::string> m_events;
    std::vector<std::string> m_breaks;
    int m_nFaults = 0;

    // What the log has shown so far.
    size_t m_nLogSeen = 0;
    std::map<std::string, size_t> m_alive;  // object name: index of its first call
    std::set<std::string> m_released;
    bool m_bTimerRuns = false;
    size_t m_nLastConnectFailure = 0;  // index just after the last "Cannot connect" box
    std::set<HWND> m_openBoxes;
    // What SetTimer gave, for the entries not yet observed.
    std::deque<UINT_PTR> m_timerGiven;
    WNDPROC m_pfnMainDialogProc = nullptr;
    bool m_bMainDialogGone = false;
    bool m_bClosedInCall = false;
    // A session end that ended the session, and whether it came inside a
    // call; the modules alive then.
    bool m_bSessionEnded = false;
    bool m_bSessionEndedInCall = false;
    std::vector<std::string> m_modulesAtSessionEnd;
    // Raw readings handed to the fake per register, to count the odd ones
    // that were read.
    std::map<LONG, std::vector<HRESULT>> m_readings;

    // Per register, each read as it returned: where the log stood then and
    // what the oracle expects to be shown for it.
    struct GivenRead
    {
        size_t nLogSize;
        std::string text;
        bool bInside;
        int nPosition;
        std::string what;  // for a report
    };
    std::map<LONG, std::vector<GivenRead>> m_given;
    int m_nReadCalls = 0;
    // A bar changed inside a read, until it is put back.
    HWND m_hBarAway = nullptr;
    int m_nBarAwayId = 0;
    bool m_bBarRenumbered = false;
    // From the log: the value control of the channel whose bar is away.
    int m_nAwayValueId = 0;
};

// The program's own message boxes and the help topics: whether a box with
// this caption and text is one of them.
bool IsProgramsOwnBox(const std::string& caption, const std::string& text);
