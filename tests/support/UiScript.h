// Drives modal windows from the thread that runs them. A thread timer runs
// the script's steps from inside whatever modal loop is running (the
// dialog's, the About box's, a message box's); each step waits for its
// condition, or acts by posting messages, as input would arrive. Nothing is
// sent that would open a modal window inside the timer callback.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class UiScript
{
public:
    UiScript() = default;
    UiScript(const UiScript&) = delete;
    UiScript& operator=(const UiScript&) = delete;
    ~UiScript();

    // Waits until the condition holds (at most the time-out).
    UiScript& Wait(std::string what, std::function<bool()> condition);
    // Acts once; the next step runs on a later tick, after the posted
    // messages have been handled.
    UiScript& Do(std::string what, std::function<void()> action);

    // Starts the ticks; the script then runs during the next modal loop.
    void Start(DWORD nTimeoutMs = 15000);
    void Stop();
    // Every step ran.
    bool Finished() const { return m_nNext >= m_steps.size(); }
    // The step it timed out on, or empty.
    const std::string& TimedOutOn() const { return m_timedOutOn; }

private:
    struct Step
    {
        std::string what;
        std::function<bool()> condition;  // for a wait
        std::function<void()> action;     // for an act
    };

    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    // After a time-out: dismisses every window of the thread so the test
    // can end.
    static void CloseEverything();

    std::vector<Step> m_steps;
    size_t m_nNext = 0;
    UINT_PTR m_nTimer = 0;
    DWORD m_nTimeoutMs = 0;
    DWORD m_nStepStarted = 0;
    bool m_bInStep = false;
    std::string m_timedOutOn;
};

// Input, posted to the window it is meant for.
void ClickButton(HWND hDialog, int nID);
void PostKey(HWND hTarget, UINT vk);            // key-down and key-up
void PostKeyDown(HWND hTarget, UINT vk, bool bRepeat = false);
void PostAltKey(HWND hTarget, UINT vk);         // a system key with Alt held
// Holds or releases modifier keys in the thread's key state.
void SetModifiers(bool bShift, bool bCtrl, bool bAlt);

// Removes a WM_QUIT left in the queue (one is posted when a main window is
// destroyed), so that the next modal loop does not end at once.
void DrainQuitMessage();
