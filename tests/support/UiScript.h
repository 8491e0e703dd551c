// Drives modal windows from the thread that runs them.
//
// A thread timer runs the script's steps from inside whatever modal loop is
// running at the time (a dialog's, the About box's, a message box's). A step
// either waits for a condition or acts, and acts only by posting messages,
// as input would arrive, so that the timer callback returns and the loop
// goes on; nothing is sent that would open a modal window inside it.
//
// The one settling rule: before the step after an action is taken up, the
// messages the action posted have all been dispatched (a marker posted
// behind them must have come through); steps that are ready then run on at
// once, in the same tick.
#pragma once

#include "ThreadWindows.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class UiScript
{
public:
    // With On, each action is recorded in the call log as "> what" before
    // it runs, so that the record shows what each action brought about.
    enum class ActionLog
    {
        Off,
        On
    };

    explicit UiScript(ActionLog actionLog = ActionLog::Off) : m_actionLog(actionLog) {}
    UiScript(const UiScript&) = delete;
    UiScript& operator=(const UiScript&) = delete;
    ~UiScript();

    // Waits until the condition holds.
    UiScript& Wait(std::string what, std::function<bool()> condition);
    // Acts once.
    UiScript& Do(std::string what, std::function<void()> action);

    // Starts the ticks; the steps run inside the modal loops that follow.
    // A step that waits longer than the time-out fails the test and stops
    // the script, as does a modal loop still running that long after the
    // last step (the test stops the script when its loop has ended); the
    // script then dismisses the thread's windows so that the test can end.
    void Start(DWORD nTimeoutMs = 15000);
    void Stop();

    // Every step ran, and the windows did not have to be dismissed.
    bool Finished() const { return m_nNext >= m_steps.size() && !m_bTimedOut; }
    // The step it timed out on, or empty.
    const std::string& TimedOutOn() const { return m_timedOutOn; }
    // "ran to the end", or where it stopped.
    std::string Outcome() const;

private:
    struct Step
    {
        std::string what;
        std::function<bool()> condition;  // for a wait
        std::function<void()> action;     // for an act
    };

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    void RunSteps();
    void TimeOut(const std::string& what);
    // Asks the thread's windows to close, as a user would; destroys them
    // when asking does not help.
    void Rescue();

    ActionLog m_actionLog;
    std::vector<Step> m_steps;
    size_t m_nNext = 0;
    UINT_PTR m_nTimer = 0;
    DWORD m_nTimeoutMs = 0;
    DWORD m_nStepStarted = 0;
    DWORD m_nRescueStarted = 0;
    unsigned m_nAwaitedMarker = 0;
    bool m_bInTick = false;
    bool m_bTimedOut = false;
    std::string m_timedOutOn;
};
