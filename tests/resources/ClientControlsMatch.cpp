// The identifiers that the device simulator clicks are the program's own: a
// change of res/resource.h that the simulator's copy does not follow fails
// the build here, rather than leaving the pump faults clicking nothing.
#include "contract/ClientControls.h"
#include "resource.h"

static_assert(client_controls::kConnect == IDC_CONNECT);
static_assert(client_controls::kDisconnect == IDC_DISCONNECT);
static_assert(client_controls::kStart == IDC_START);
static_assert(client_controls::kClose == IDOK);
static_assert(client_controls::kAboutCommand == IDM_ABOUTBOX);
