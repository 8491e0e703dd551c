// The steps the framework's tests share: waiting for a dialog of the test
// templates, opening and closing the nested dialog over it, running a dialog
// modally through a script, and a rectangle as text for their records.
#pragma once

#include "UiScript.h"

#include <afxwin.h>

#include <string>

// Step: waits until the thread's window with the caption is open, and keeps
// its handle in hWnd.
UiScript& WaitForDialog(UiScript& script, const std::string& caption, HWND& hWnd,
                        const std::string& what = "the dialog is open");

// Steps: waits until the thread's window with the caption is open and has
// no part left to paint, keeping its handle in hWnd; then clears the record
// of that first painting.
UiScript& WaitUntilPainted(UiScript& script, const std::string& caption, HWND& hWnd);
// Step: waits for the dialog's edit, keeping its handle in hEdit.
UiScript& WaitForEdit(UiScript& script, const HWND& hDlg, HWND& hEdit);

// Steps: the open command to hOwner (read when the step runs), then waits
// for the nested dialog with the caption, keeping its handle in *phNested.
UiScript& OpenNested(UiScript& script, const HWND& hOwner,
                     const std::string& caption = "Nested test", HWND* phNested = nullptr);
// Steps: Cancel to the nested dialog with the caption, then waits until it
// is gone.
UiScript& CloseNested(UiScript& script, const std::string& caption = "Nested test");

// Runs the dialog modally while the script runs, expects the script to have
// run to its end, and gives DoModal's result.
INT_PTR RunModal(CDialog& dlg, UiScript& script);
// The same with the dialog as the main window, taking the WM_QUIT its end
// posts.
INT_PTR RunAsMainWindow(CDialog& dlg, UiScript& script);

// "left,top-right,bottom".
std::string RectText(const RECT& rc);
