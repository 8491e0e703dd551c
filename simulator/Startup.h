// What the DLL does when it is loaded and unloaded: reads its environment
// variables (trace file, seed, faults), starts the simulated device, and
// traces both events.
#pragma once

#include <windows.h>

#include <string>

namespace sim {

void StartSimulator(HINSTANCE instance);
// processExit: the process is ending, rather than the DLL being freed.
void StopSimulator(bool processExit);

// A variable of the process environment; empty when it is unset or empty.
std::wstring EnvironmentText(const wchar_t* name);

}  // namespace sim
