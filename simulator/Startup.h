// What the DLL does when it is loaded and unloaded, and on first use: reads
// its settings (trace file, seed, faults: SettingsSource.h), starts the
// simulated device, and traces these events. Loading it opens and reads
// nothing: that waits for the first use, outside the loader lock.
#pragma once

#include <windows.h>

namespace sim
{

// Under the loader lock: notes the DLL's handle and readies the trace's
// lock; opens, reads and parses nothing.
void StartSimulator(HINSTANCE instance);
// Reads the settings and opens the trace, once, on the first use: a request
// for a class object, or registration.
void EnsureTraceStarted();
// Then parses the seed and the fault text (and reads any recording it
// names) and starts the device, once, on the first request for a class
// object: never under the loader lock, where a large recording would hold
// up every thread that loads a DLL.
void EnsureDeviceStarted();
// processExit: the process is ending, rather than the DLL being freed.
void StopSimulator(bool processExit);

}  // namespace sim
