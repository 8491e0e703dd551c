// The client program's controls that the device simulator clicks. A stand-in
// component that clicks its client is a test feature, not a component's
// behaviour: a pump fault (pump=OP:BUTTON in the fault text) has a call of
// the program run the message loop, and the click posted then is what a
// person's click during a slow call would be, at a moment the tests choose.
// A real component knows nothing of its client's windows. The program's own
// identifiers are in res/resource.h; the resource tests check at compile
// time that these equal them (tests/resources/ClientControlsMatch.cpp).
#pragma once

#include <windows.h>

namespace client_controls
{

// Buttons of the main dialog; Close is the dialog's IDOK.
inline constexpr int kConnect = 3;
inline constexpr int kDisconnect = 4;
inline constexpr int kStart = 5;
inline constexpr int kClose = IDOK;
// The system-menu command that opens the About box.
inline constexpr UINT kAboutCommand = 0x0010;

}  // namespace client_controls
