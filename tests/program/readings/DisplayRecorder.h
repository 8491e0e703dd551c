// Records, in the CallLog, what the program does to the main dialog's timer,
// bars and texts, by replacing its imports of SetTimer, KillTimer,
// SendMessageA and SetDlgItemTextA for the lifetime of the object:
//
//   "SetTimer(main dialog, 1, 500, no callback)"   "KillTimer(main dialog, 1)"
//   "PBM_SETRANGE32(Tobj1 bar, -50, 50)"           "PBM_SETPOS(Tamb bar, 26)"
//   "SetDlgItemText(Tobj1 value, \"26.8\")"
//
// By default the timer is a manual one: SetTimer on the main dialog starts
// no system timer and gives back `timerResult`, so ticks come only from the
// test sending WM_TIMER itself. With `realTimer` the call goes through to
// the system. Calls for other windows (the UI script's thread timer, the
// message-box probe) always go through unrecorded.
#pragma once

#include "ImportPatch.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>

class DisplayRecorder
{
public:
    // hMainDialog is read at each call, so the recorder can be made before
    // the dialog's window exists.
    explicit DisplayRecorder(HWND* phMainDialog);
    DisplayRecorder(const DisplayRecorder&) = delete;
    DisplayRecorder& operator=(const DisplayRecorder&) = delete;
    ~DisplayRecorder();

    bool realTimer = false;
    UINT_PTR timerResult = 1;  // what the manual SetTimer gives back
    // Bars and texts are logged only while this is set; timer calls always.
    bool recordDisplay = true;
    // While this is cleared, the bar positions and texts the program sends
    // are kept (below) but not passed on to the controls, which spares the
    // controls' own redrawing where only what the program sends matters.
    bool passDisplayOn = true;

    // The last position sent to each bar and the last text set to each
    // control of the main dialog, by control identifier, since the last
    // ForgetSent.
    std::map<int, int> sentPositions;
    std::map<int, std::string> sentTexts;
    void ForgetSent()
    {
        sentPositions.clear();
        sentTexts.clear();
    }

    bool Installed() const;

private:
    friend struct DisplayRecorderHooks;

    HWND* m_phMainDialog;
    std::unique_ptr<ImportPatch> m_setTimer;
    std::unique_ptr<ImportPatch> m_killTimer;
    std::unique_ptr<ImportPatch> m_sendMessage;
    std::unique_ptr<ImportPatch> m_setDlgItemText;
};
