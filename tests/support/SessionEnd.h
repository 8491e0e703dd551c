// What Windows sends a program's windows when the user logs off or shuts
// down, sent to the main dialog as it sends it, with the answers logged.
#pragma once

#include <windows.h>

#include <string>

namespace session_end
{
// The log's entries around the messages: the query's answer, and the
// bracket around everything the ending message's handler did.
inline const std::string kQueryAnswered = "WM_QUERYENDSESSION answered 1";
inline const std::string kEnding = "WM_ENDSESSION(TRUE)";
inline const std::string kCalledOff = "WM_ENDSESSION(FALSE)";
inline const std::string kReturned = "WM_ENDSESSION returned";
}  // namespace session_end

// WM_QUERYENDSESSION, then WM_ENDSESSION, the session ending when bEnding
// and the query was answered with TRUE (as Windows ends it only then).
void SendSessionEnd(HWND hWnd, bool bEnding);

// The program's main dialog on this thread (the window with Connect),
// enabled or not; null when there is none.
HWND ThreadMainDialog();
