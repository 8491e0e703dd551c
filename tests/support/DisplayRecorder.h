// The readings tests' and the random runs' recorder: the text, bar and timer
// spies together, with the timer a manual one by default (SetTimer on the
// main dialog starts no system timer and gives back `timerResult`, so ticks
// come only from the test sending WM_TIMER itself); with `realTimer` the
// call goes through to the system. Its lines are the spies' own:
//
//   "SetTimer(1, 500)"                          "KillTimer(1)"
//   "PBM_SETRANGE32(IDC_TOBJ1_BAR, -50, 50)"    "PBM_SETPOS(IDC_TAMB_BAR, 26)"
//   "SetDlgItemText(IDC_TOBJ1_VALUE, "26.8")"
#pragma once

#include "PlatformSpies.h"

class DisplayRecorder : public DisplaySettings
{
public:
    DisplayRecorder() { realTimer = false; }
    DisplayRecorder(const DisplayRecorder&) = delete;
    DisplayRecorder& operator=(const DisplayRecorder&) = delete;

    bool Installed() const
    {
        return m_texts.Installed() && m_bars.Installed() && m_timers.Installed();
    }

private:
    TextSpy m_texts{this};
    BarSpy m_bars{this};
    TimerSpy m_timers{this};
};
