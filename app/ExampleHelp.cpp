/*
 * Keeps the help texts as one constant table of dialog id, title and text, which the CExampleApp
 * constructor passes to SetHelpTopics.
 */
#include "app/ExampleHelp.h"

#include "resource.h"

// The header declares this array without a size, so code elsewhere cannot count the rows, and the
// last row with its null pointers marks the end. Id 0 alone does not, as the general topic above
// it has that too. New topics belong before these two rows.
const AFX_HELP_TOPIC exampleHelpTopics[] = {
    {IDD_EXAMPLE_DIALOG, "DuvantelExample Help",
     "DuvantelExample reads a temperature device through the Duvantel module.\n"
     "\n"
     "Connect\topens the module and shows the device's name in the status line.\n"
     "Disconnect\tstops polling and closes the module.\n"
     "Start\treads the limits of both channels from the device and polls them\n"
     "\ttwice a second; the button then reads Stop, which stops polling.\n"
     "Close\tends the program. Esc does not.\n"
     "\n"
     "Tobj1 is the object temperature, Tamb the ambient temperature, both in\n"
     "degrees Celsius. Each bar runs from the channel's lower to its upper\n"
     "limit, shown at its ends. \"---\" means the reading failed or lies\n"
     "outside the channel's limits; polling goes on."},
    {IDD_ABOUTBOX, "DuvantelExample Help",
     "The About box shows the program's name and version. OK or Esc closes it."},
    {0, "DuvantelExample Help",
     "DuvantelExample shows the object and ambient temperatures of a device\n"
     "connected through the Duvantel module."},
    {0, nullptr, nullptr},
};
