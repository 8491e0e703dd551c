// Moves the calling thread to a desktop of this process's own, before it has
// any window or hook. The foreground window, and with it the active window
// and the keyboard focus, belongs to a desktop: on the shared one, the other
// test programs running at the same time would take them from this one's
// dialogs, and what depends on the focus (the Help topic) would vary.
#pragma once

// FALSE when the thread stays on the shared desktop.
bool MoveToPrivateDesktop();
