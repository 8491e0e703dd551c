// What every parser's answer must be, whatever the input: a reason that is
// one line of plain ASCII (it goes to the trace and to tools/run's output).
#pragma once

#include <string>

// Aborts, so that the fuzzer saves the input, when a refusal has no reason
// or a reason that is not one line of printable ASCII.
void CheckReason(bool accepted, const std::string& reason);
