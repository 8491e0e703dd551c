// What the DLL does when it is loaded and unloaded: reads its environment
// variables (trace file, seed, faults), starts the simulated device, and
// traces both events.
#pragma once

#include <windows.h>

namespace sim {

void StartSimulator(HINSTANCE instance);
// processExit: the process is ending, rather than the DLL being freed.
void StopSimulator(bool processExit);

}  // namespace sim
