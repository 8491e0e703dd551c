// Drives DuvantelExample from outside its process, as a person would: it
// starts the program, finds its windows and controls by caption and
// identifier, types and clicks with real input (SendInput), reads what the
// windows show, and takes screenshots of the desktop.
#pragma once

#include "TimeFactor.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// This process's environment block with these variables added or replaced,
// for CreateProcess.
std::string EnvironmentBlockWith(
    const std::vector<std::pair<std::string, std::string>>& environment);

class ProgramUnderTest
{
public:
    ProgramUnderTest() = default;
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;
    ~ProgramUnderTest();

    // Starts the program with these variables added to the environment,
    // and these arguments after its path on the command line.
    bool Start(const std::string& exePath,
               const std::vector<std::pair<std::string, std::string>>& environment,
               const std::string& arguments = {});
    // Waits for the process to end, for at most the bound (scaled); false on
    // time-out.
    bool WaitForExit(DWORD nTimeoutMs);
    // Ends it by force (after a failed test).
    void Kill();
    bool Running() const;
    DWORD ProcessId() const { return m_info.dwProcessId; }
    DWORD ThreadId() const { return m_info.dwThreadId; }
    DWORD ExitCode() const;

    // The process's visible top-level dialog with this caption, or null.
    HWND FindDialog(const char* pszCaption) const;
    // The process's visible message boxes: dialogs other than the named ones.
    std::vector<HWND> MessageBoxes(const std::vector<HWND>& hKnown) const;

private:
    PROCESS_INFORMATION m_info = {};
};

// Polls until the condition holds, for at most the bound (scaled by the
// time factor); false on time-out. The condition is asked once more at the
// end, so that a slow last poll does not count as a time-out.
template <class Condition>
bool WaitUntil(Condition condition, DWORD nTimeoutMs = 10000)
{
    const DWORD nBound = Scaled(nTimeoutMs);
    const DWORD nStart = ::GetTickCount();
    for (;;)
    {
        if (condition())
            return true;
        if (::GetTickCount() - nStart > nBound)
            return condition();
        ::Sleep(20);  // the polling interval, not an ordering
    }
}

// Whether the window's thread has come back to its message loop: a WM_NULL
// sent to it is answered only there, after what it was doing. Sent messages
// are handled before queued input, so this proves nothing about input; see
// InputHandled for that.
bool Answers(HWND hWnd, DWORD nTimeoutMs = 10000);

// Proof that the input sent so far has been handled by the thread, as a
// marker posted after it: Tab, sent now, moves that thread's keyboard focus
// to the next control; input is handled in the order it was sent, so once
// the focus has moved, everything sent before Tab has been handled. Only for
// a dialog with more than one control to tab to.
bool InputHandled(DWORD nThreadId, DWORD nTimeoutMs = 10000);

// A visible pop-up menu window (class #32768) of the process, or of any
// process when nProcessId is 0; null when none is open.
HWND FindPopupMenu(DWORD nProcessId = 0);

// What a window shows, asked with WM_GETTEXT across processes, as UTF-8.
std::string WindowText(HWND hWnd);
std::string ControlText(HWND hDialog, int nID);
std::string Utf8(const wchar_t* pszText);
int BarPosition(HWND hBar);
std::pair<int, int> BarRange(HWND hBar);

// Real input to the foreground window.
void BringToFront(HWND hWnd);
void ClickAt(int x, int y);  // a point of the screen
void ClickAtCentre(HWND hWnd);
void PressKey(WORD vk);
void PressWithAlt(WORD vk);

// The whole desktop, or a part of it (a window's rectangle), as a 24-bit BMP
// file.
bool SaveScreenshot(const std::string& path);
bool SaveScreenshot(const std::string& path, const RECT& area);
