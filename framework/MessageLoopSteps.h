// What each of the framework's message loops (the thread's and the modal
// dialogs') does besides getting and dispatching: the pre-translate walk of
// a message, and the freeing of temporary wrappers between messages.
#pragma once

#include <windows.h>

// Offers the message to PreTranslateMessage of each bound window from its
// target up to hWndStop (or to the top), and, for a target outside the main
// window, last to the main window. TRUE when one of them consumed it.
BOOL AfxPreTranslateMessage(HWND hWndStop, MSG* pMsg);

// Frees the temporary wrappers made by FromHandle (windows and menus). Run
// by the outermost message loop before it waits, when no handler holds one.
void AfxDeleteTempObjects();
