// Records, in the call log, the messages that reach a window, by
// subclassing it until it goes: "edit: WM_KEYDOWN F1" for its key-downs,
// "About box: WM_COMMAND IDOK", "About box: WM_SYSCOMMAND SC_CLOSE" and
// "About box: WM_CLOSE" for the commands and the close that reach it.
#pragma once

#include <windows.h>

#include <string>

enum SpiedMessages : unsigned
{
    kSpyKeyDowns = 1,
    kSpyCommands = 2,  // WM_COMMAND, WM_SYSCOMMAND and WM_CLOSE
};

// Once per window; the name begins each line.
void SpyOnMessages(HWND hWnd, const std::string& name, unsigned messages);
