// Reads what a person sees of a message box of the test's thread.
#pragma once

#include "ThreadWindows.h"

#include <windows.h>

#include <string>
#include <vector>

struct MessageBoxSeen
{
    HWND hWnd = nullptr;
    HWND hOwner = nullptr;
    std::string caption;
    std::string text;
    std::string icon;  // "none", "error", "warning", "information" or "question"
};

MessageBoxSeen ReadMessageBox(HWND hBox);

// "MessageBox(owner, "caption", "text", icon)", with the owner named
// "main dialog" when it is hMainDialog, "none" when there is none.
std::string Describe(const MessageBoxSeen& box, HWND hMainDialog);

// The visible buttons of a window, by their texts: "OK, Cancel".
std::string VisibleButtons(HWND hWnd);

// Logs the message box that is open as Describe writes it, with Listed
// followed by its visible buttons ("MessageBox(main dialog, ..., error)
// [OK]"), and dismisses it with OK.
enum class BoxButtons
{
    Unlisted,
    Listed
};
void LogAndDismissMessageBox(HWND hMainDialog, BoxButtons buttons = BoxButtons::Unlisted);
