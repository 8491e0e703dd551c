/*
 * Plays the end of a session to a window with two synchronous sends, logging around them, and
 * finds the thread's main dialog by a control it holds.
 */
#include "SessionEnd.h"

#include "CallLog.h"

#include "resource.h"

void SendSessionEnd(HWND hWnd, bool bEnding)
{
    const LRESULT lAnswer = ::SendMessageA(hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    CallLog::Get().Add("WM_QUERYENDSESSION answered " + std::to_string(lAnswer));
    // A query answered with 0 leads to WM_ENDSESSION(FALSE) even when bEnding is true.
    const bool bEnds = bEnding && lAnswer != 0;
    CallLog::Get().Add(bEnds ? session_end::kEnding : session_end::kCalledOff);
    ::SendMessageA(hWnd, WM_ENDSESSION, bEnds ? TRUE : FALSE, ENDSESSION_LOGOFF);
    CallLog::Get().Add(session_end::kReturned);
}

namespace
{
BOOL CALLBACK FindMainDialog(HWND hWnd, LPARAM lParam)
{
    if (::GetDlgItem(hWnd, IDC_CONNECT) == nullptr)
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    // FALSE ends the enumeration at the first match.
    return FALSE;
}
}  // namespace

HWND ThreadMainDialog()
{
    HWND hMain = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindMainDialog, reinterpret_cast<LPARAM>(&hMain));
    return hMain;
}
