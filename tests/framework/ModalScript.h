// Drives modal windows from the thread that runs them.
//
// A thread timer runs the script's steps from inside whatever modal loop is
// running at the time (a dialog's, a message box's). A step either waits for
// a condition or acts, and acts only by posting messages, as input would
// arrive, so that the timer callback returns and the loop goes on. Before
// the step after an action is taken up, the messages the action posted have
// all been dispatched: a marker posted behind them must have come through.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class ModalScript
{
public:
    ModalScript() = default;
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ~ModalScript();

    // Waits until the condition holds.
    ModalScript& Wait(std::string what, std::function<bool()> condition);
    // Acts once; records "> what" first, so that the record shows what
    // each action brought about.
    ModalScript& Do(std::string what, std::function<void()> action);

    // Starts the ticks; the steps run inside the modal loops that follow.
    // A step that waits longer than the time-out stops the script, as does
    // a modal loop still running that long after the last step (the test
    // stops the script when its loop has ended); the script then dismisses
    // the thread's windows so that the test can end.
    void Start(DWORD nTimeoutMs = 10000);
    void Stop();

    // Every step ran, and the windows did not have to be dismissed.
    bool Finished() const { return m_nNext >= m_steps.size() && !m_bTimedOut; }
    // "ran to the end", or where it stopped.
    std::string Outcome() const;

private:
    struct Step
    {
        std::string what;
        std::function<bool()> condition;
        std::function<void()> action;
    };

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    void RunSteps();
    void Rescue();

    std::vector<Step> m_steps;
    size_t m_nNext = 0;
    UINT_PTR m_nTimer = 0;
    DWORD m_nTimeoutMs = 0;
    DWORD m_nStepStarted = 0;
    DWORD m_nRescueStarted = 0;
    unsigned m_nAwaitedMarker = 0;
    bool m_bInTick = false;
    bool m_bTimedOut = false;
};
