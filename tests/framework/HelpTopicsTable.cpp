// The help texts the framework's standard Help handler shows in the tests.
#include <HelpTopics.h>

#include "FrameworkTestResources.h"
#include "TestApp.h"

const AFX_HELP_TOPIC testHelpTopics[] = {
    {IDD_TEST_KEYS, "Keys help", "The keys test dialog's topic."},
    {IDD_TEST_NESTED, "Nested help", "The nested test dialog's topic."},
    {0, "General help", "The topic of every dialog without one of its own."},
    {0, nullptr, nullptr},
};
