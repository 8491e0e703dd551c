// The texts the standard Help handler shows, one per dialog template. The
// program hands its table to the application object at start-up
// (CWinApp::SetHelpTopics); the framework only looks topics up.
#pragma once

#include <windows.h>

struct AFX_HELP_TOPIC
{
    UINT nIDHelp;     // the dialog's help context: its template identifier
    LPCSTR pszTitle;  // the help box's caption
    LPCSTR pszText;
};

// A table ends with an entry whose text is null. An entry with context 0 is
// shown where no dialog's own topic is found.
