// What the DLL does when it is loaded and unloaded, and on first use: reads
// its environment variables (trace file, seed, faults), starts the simulated
// device, and traces these events.
#pragma once

#include <windows.h>

#include <string>

namespace sim
{

// Under the loader lock: starts the trace and copies the variables, and
// parses nothing.
void StartSimulator(HINSTANCE instance);
// Reads the seed and the fault text (and any recording it names) and starts
// the device, once, on the first request for a class object: never under the
// loader lock, where a large recording would hold up every thread that loads
// a DLL.
void EnsureDeviceStarted();
// processExit: the process is ending, rather than the DLL being freed.
void StopSimulator(bool processExit);

// A variable of the process environment; empty when it is unset or empty.
std::wstring EnvironmentText(const wchar_t* name);

}  // namespace sim
