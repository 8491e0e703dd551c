// The program's calls on the component, in the program's order: Connect,
// Start (the limits), a number of polling ticks, Disconnect, and the
// runtime's Shutdown at exit. Each call becomes a step of the report.
#pragma once

#include "Options.h"
#include "Recording.h"
#include "Report.h"

// pRecording may be null.
void RunModuleSession(const CheckOptions& options, Report& report, Recording* pRecording);
