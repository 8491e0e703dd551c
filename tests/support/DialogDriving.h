// Steps and readings shared by the tests of the main dialog: the ways a
// person's actions are waited for, and what is read back.
#pragma once

#include "DialogHarness.h"
#include "UiScript.h"

#include <string>
#include <vector>

// Waits until the dialog's window is shown.
UiScript& WaitUntilShown(UiScript& script, ExampleDlgUnderTest& dlg);

// Waits for the one message box that the last action opens, logs it
// ("MessageBox(main dialog, ...)") and dismisses it with OK, then waits until
// it is gone and its handler has returned.
UiScript& DismissMessageBox(UiScript& script, ExampleDlgUnderTest& dlg, const std::string& what);

// Waits until the call log holds the entry (counting from the start).
UiScript& WaitForLogEntry(UiScript& script, const std::string& entry, int nTimes = 1);

// Test programs share one desktop, so another one may hold the foreground,
// and this thread then has no focus at all. Brings the window back to the
// foreground, as a click on its caption would, when nothing inside it has
// the focus; the dialog manager then gives the focus back to the control
// that had it. Whether something inside it has the focus now.
bool EnsureActive(HWND hTop);
// The focused control's identifier (-1 when none), after EnsureActive.
int FocusedControlActive(HWND hDialog);
// Gives the focus to the control, after EnsureActive.
void FocusControl(HWND hDialog, int nID);

// How often the entry is in the call log.
int LogCount(const std::string& entry);
// The call log from entry nFrom on.
std::vector<std::string> LogFrom(size_t nFrom);
// The call log's entries that start with one of the prefixes, from entry
// nFrom on.
std::vector<std::string> LogFiltered(const std::vector<std::string>& prefixes, size_t nFrom = 0);
