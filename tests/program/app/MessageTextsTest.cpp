// The program's message texts as its users read them, spelled out here
// once: every other test and the walkthrough take them from the program's
// own header, so a slip there would change the program and them alike.
#include "CallLog.h"

#include "ui/MessageTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MessageTexts, AreThoseTheProgramShows)
{
    std::vector<std::string> shown;
    for (const ProgramMessage& message : kProgramMessages)
        shown.push_back(std::string(message.pszCaption) + ": " + message.pszText);
    EXPECT_SEQUENCE((std::vector<std::string>{
                        "Duvantel Example: Cannot connect to device",
                        "Duvantel Example: No connection to a device.\nPlease use Connect button "
                        "to establish a connection.",
                        "Duvantel Example: Unable to get data from the module",
                        "Duvantel Example: Unable to start timer",
                        "Duvantel example: Application cannot initialize COM",
                    }),
                    shown);
}
