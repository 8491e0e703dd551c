// F1, with no Shift, Ctrl or Alt held, raises the standard Help command
// ID_HELP in the program's dialogs and message boxes.
#pragma once

#include <windows.h>

// TRUE for the key-down of F1 with no Shift, Ctrl or Alt held.
BOOL AfxIsHelpKey(const MSG* pMsg);

// Sends ID_HELP to the main window, whose commands go on to the
// application's map; to the application itself when there is no main window.
void AfxRaiseHelpCommand();

// The system runs the modal loops of message boxes itself; a message filter
// hook on the thread sees their keys.
void AfxInstallHelpKeyFilter();
void AfxRemoveHelpKeyFilter();
