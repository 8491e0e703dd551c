// Drives a dialog program of the DuvantelExample kind (the program itself,
// or the floor) from another process and times what it does. Every step is
// a message sent to the dialog and waited for, followed by a synchronous
// repaint of whatever it invalidated: a step ends when the program has
// handled it and drawn the result, as the user would see it.
#pragma once

#include "DesktopDriver.h"
#include "ProcessSampler.h"

#include <string>
#include <utility>
#include <vector>

class DialogDriver
{
public:
    DialogDriver() = default;
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    ~DialogDriver();

    // Starts the program and waits for its main dialog drawn on screen;
    // the time from CreateProcess to then (ms).
    bool Start(const std::string& exePath,
               const std::vector<std::pair<std::string, std::string>>& environment,
               double& msShown);
    // A Connect click, until "Connected to ..." is drawn (ms).
    bool Connect(double& msShown);
    // A Disconnect click, until "Disconnected" is drawn.
    bool Disconnect();
    // A Start click: the program's own 500 ms timer runs from here.
    bool StartPolling();
    // One timer tick sent as the timer sends it, and its drawing.
    bool Tick();
    // Moves the dialog there (screen coordinates) and puts it in front of
    // every other window, drawn: whatever is measured next is drawn in
    // full, not clipped by another window.
    bool BringToFront(int x, int y);
    // A click on Close, until the process has ended (ms).
    bool Close(double& msEnded);
    // Ends the process by force, after a failure.
    void Kill() { m_program.Kill(); }

    const ProcessSampler& Sampler() const { return m_sampler; }
    DWORD ProcessId() const { return m_program.ProcessId(); }
    // The thread that runs the dialog, once it is shown.
    DWORD DialogThreadId() const { return ::GetWindowThreadProcessId(m_hDialog, nullptr); }
    // What went wrong, for the report.
    const std::string& Failure() const { return m_failure; }

private:
    bool Click(int nID);
    bool Redraw();
    bool Fail(const std::string& what);

    ProgramUnderTest m_program;
    HANDLE m_hProcess = nullptr;
    HWND m_hDialog = nullptr;
    ProcessSampler m_sampler;
    std::string m_failure;
};

// Milliseconds on the performance counter.
double NowMs();
