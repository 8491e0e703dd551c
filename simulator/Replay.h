// replay=FILE: the device answers what a real one answered, from a
// recording that DuvantelCheck --record wrote (format in README.md): the
// name, the scan's bytes, the limits and every reading in order, and the
// calls that failed.
#pragma once

#include <string>

#include "FaultPlan.h"

namespace sim
{

// The largest recording read: DuvantelCheck's longest (10000 pairs of
// reads) is well under a megabyte. A larger file is refused by its size,
// before a byte of it is read.
inline constexpr unsigned long long kMaxRecordingBytes = 4ull * 1024 * 1024;

// Reads the recording that path names (a Windows path, or a Unix path taken
// as under Z:, optionally in double quotes) into the plan, as if its
// answers were written as clauses at this point of the fault text. False,
// with the reason, for a file that cannot be read or does not follow the
// format; the plan may then be half changed, and the caller drops it.
bool LoadReplay(const std::wstring& path, FaultPlan& plan, std::string& error);

// The recording's text as read by LoadReplay: the whole file, or false with
// the reason (it cannot be opened, or is larger than kMaxRecordingBytes).
// The file system's part, kept apart so that the parser builds anywhere.
bool ReadRecordingFile(const std::wstring& path, std::string& text, std::string& error);

// Parses a recording's text into the plan; file names it in the reasons.
bool ParseRecording(const std::string& text, const std::string& file, FaultPlan& plan,
                    std::string& error);

// A path for a reason: printable ASCII as it is (a Windows path holds no
// '"'), anything else as \uXXXX.
std::string PathText(const std::wstring& text);

}  // namespace sim
