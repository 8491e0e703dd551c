// What F1 shows in each of the program's dialogs, handed to the framework
// by the application object.
#pragma once

#include <HelpTopics.h>

extern const AFX_HELP_TOPIC exampleHelpTopics[];
