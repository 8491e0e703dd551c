// The framework: an application object, modal dialogs with message maps,
// and the small wrappers the program uses, over plain Win32.
#pragma once

#include "AfxString.h"
#include "CmdTarget.h"
#include "Dialog.h"
#include "Menu.h"
#include "MessageMap.h"
#include "PaintDC.h"
#include "WinApp.h"
#include "Wnd.h"
