/*
 * Looks up a stage's name, exit status and usual consequence in one constant table, with the
 * stage's numeric value as the row index, so a stage added to the enumeration needs its row at the
 * same position.
 */
#include "Stage.h"

namespace
{
struct StageInfo
{
    const char* pszName;
    int nExitStatus;
    const char* pszConsequence;
};

// In the order of the enumeration.
constexpr StageInfo kStages[] = {
    {"registration", 10,
     "COM cannot make the class, so Connect shows \"Cannot connect to device\""},
    {"connection", 11, "Connect shows \"Cannot connect to device\""},
    {"limits", 12, "Start shows \"Unable to get data from the module\""},
    {"readings", 13, "the value box shows \"---\" with an empty bar"},
    {"shutdown", 14, "the program ignores it, but the component does not end its work cleanly"},
};
}  // namespace

const char* StageName(Stage stage)
{
    return kStages[static_cast<int>(stage)].pszName;
}

int StageExitStatus(Stage stage)
{
    // Limits has the value 2, so the third row answers with 12.
    return kStages[static_cast<int>(stage)].nExitStatus;
}

const char* StageConsequence(Stage stage)
{
    return kStages[static_cast<int>(stage)].pszConsequence;
}
