// Finds the message boxes and dialogs of the test's thread and reads what
// a person sees of a message box.
#pragma once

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

// Top-level windows of this thread: message boxes (dialog-class windows that
// no framework object is bound to) and the framework's own dialogs.
std::vector<HWND> ThreadMessageBoxes();
std::vector<HWND> ThreadDialogs();

// The message box a person sees on top: the one of this thread's that owns
// none of the others; nullptr when none is open.
HWND TopMessageBox();

MessageBoxSeen ReadMessageBox(HWND hBox);

// "MessageBox(owner, "caption", "text", icon)", with the owner named
// "main dialog" when it is hMainDialog, "none" when there is none.
std::string Describe(const MessageBoxSeen& box, HWND hMainDialog);

// Logs the message box that is open and dismisses it with OK.
void LogAndDismissMessageBox(HWND hMainDialog);
