// The message loop that a pumping call runs, as a single-threaded component
// does while it shows a window or waits with a message wait.
#pragma once

#include "FaultPlan.h"

namespace sim
{

// The button's name in fault texts and in the trace: "connect", ...
const char* ClickName(Click click);

// Posts a click of the program's button, as the button sends it, to the
// topmost enabled window of this thread that has it (none: nothing is
// posted, as a person could not click it), then dispatches every queued
// message until the queue is empty. A WM_QUIT is left for the loop that
// waits for it. Whether a click was posted.
bool RunMessageLoop(Click click);

}  // namespace sim
