// The five stages of the check, in the order they run; each has an exit
// status of its own, which the first failing step's stage decides.
#pragma once

enum class Stage
{
    Registration,
    Connection,
    Limits,
    Readings,
    Shutdown,
};

// "registration", "connection", ...
const char* StageName(Stage stage);
// 10..14, as the usage and check/README.md give them.
int StageExitStatus(Stage stage);
// What the user of DuvantelExample sees when a step of this stage fails.
const char* StageConsequence(Stage stage);
