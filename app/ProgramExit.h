// The program's exit, in one place: the main dialog's connection ended, the
// runtime's one Shutdown, COM left. The application runs it once its dialog
// has ended; the dialog runs it when Windows ends the session, after which
// the process may be ended at any moment.
#pragma once

class CExampleDlg;

class CProgramExit
{
public:
    // For the apartment that InitInstance entered, and the dialog whose
    // connection ends first.
    explicit CProgramExit(CExampleDlg& dlg) : m_dlg(dlg) {}
    CProgramExit(const CProgramExit&) = delete;
    CProgramExit& operator=(const CProgramExit&) = delete;

    // Runs the steps the first time; afterwards there is nothing left to
    // end, and it calls nothing.
    void Run();

private:
    static void ShutDownRuntime();

    CExampleDlg& m_dlg;
    bool m_bHasRun = false;
};
