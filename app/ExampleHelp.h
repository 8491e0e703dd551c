// The program's help texts: what F1 shows in each of its dialogs, handed to
// the framework by the application object.
#pragma once

#include "framework/HelpTopics.h"

extern const AFX_HELP_TOPIC exampleHelpTopics[];
