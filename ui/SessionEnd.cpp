// The main dialog when Windows ends the session: once WM_ENDSESSION has
// returned the process may be ended at any moment, so the program's exit
// runs before the handler returns, or, when the end came inside a
// component call that runs the message loop, as soon as the interrupted
// sequence has ended. A session end that is called off changes nothing.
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
