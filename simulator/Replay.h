// replay=FILE: the device answers what a real one answered, from a
// recording that DuvantelCheck --record wrote (format in README.md): the
// name, the scan's bytes, the limits and every reading in order, and the
// calls that failed.
#pragma once

#include <string>

#include "FaultPlan.h"

namespace sim {

// Reads the recording that path names (a Windows path, or a Unix path taken
// as under Z:, optionally in double quotes) into the plan, as if its
// answers were written as clauses at this point of the fault text. False,
// with the reason, for a file that cannot be read or does not follow the
// format; the plan may then be half changed, and the caller drops it.
bool LoadReplay(const std::wstring& path, FaultPlan& plan, std::string& error);

}  // namespace sim
