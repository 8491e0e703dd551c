// The main dialog when Windows ends the session: once WM_ENDSESSION has
// returned the process may be ended at any moment, so the program's exit
// runs before the handler returns. When the end came inside a component
// call that runs the message loop, the device is halted and closed before
// the handler returns all the same, and the rest of the exit (the
// runtime's Shutdown, which follows the last release of the module, and
// COM's end) as soon as the interrupted sequence has let go of the module.
// A session end that is called off changes nothing.
#include "ui/ExampleDlg.h"

#include "app/ProgramExit.h"

BOOL CExampleDlg::OnQueryEndSession()
{
    // Nothing is left unsaved.
    return TRUE;
}

void CExampleDlg::OnEndSession(BOOL bEnding)
{
    if (!bEnding)
        return;
    m_bSessionEnding = true;
    // Inside a call, as Disconnect clicked there: the module the dialog
    // holds is halted and closed now, and the interrupted sequence, which
    // keeps its own reference, ends quietly when its call returns.
    if (m_nSequencesRunning != 0)
        Disconnect();
    EndWithTheSessionOnceIdle();
}

// Every message the dialog handles may be the end of the last sequence
// running.
LRESULT CExampleDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    try
    {
        lResult = CDialog::WindowProc(message, wParam, lParam);
    }
    catch (...)
    {
        // The framework's barrier reports it; the exit still runs.
        EndWithTheSessionOnceIdle();
        throw;
    }
    EndWithTheSessionOnceIdle();
    return lResult;
}

void CExampleDlg::EndWithTheSessionOnceIdle()
{
    if (!m_bSessionEnding || m_bSessionEnded || m_nSequencesRunning != 0)
        return;
    m_bSessionEnded = true;
    if (m_pExit != nullptr)
        m_pExit->Run();
    else
        Disconnect();
    // Should the process outlive the session, it ends as after Close; a box
    // or the About box still open ends first.
    EndDialog(IDCANCEL);
}
