// Records the key-downs a control receives, by subclassing it, so that a
// test sees whether a key reached the control and in what order.
#pragma once

#include <windows.h>

#include <string>

// Records "<name>: WM_KEYDOWN <key>" for each key-down the control gets.
void SpyOnKeys(HWND hControl, const std::string& name);
