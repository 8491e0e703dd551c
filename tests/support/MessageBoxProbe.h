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

// Logs the message box that is open and dismisses it with OK.
void LogAndDismissMessageBox(HWND hMainDialog);
