// DuvantelCheck's command line: what to run and how to report it.
#pragma once

#include "device/ModuleProtocol.h"

#include <string>
#include <vector>

struct CheckOptions
{
    bool bJson = false;   // one JSON document instead of text lines
    unsigned nReads = 4;  // pairs of reads of registers 7 and 6
    // Before each pair, as the program's timer.
    unsigned nIntervalMs = ModuleProtocol::kPollPeriodMs;
    std::wstring recordPath;  // empty: no recording
    bool bHelp = false;
    bool bVersion = false;  // the version and commit, nothing run
};

// Exit statuses that are not a stage's (see Stage.h for those).
inline constexpr int kExitPassed = 0;
inline constexpr int kExitRecordNotWritten = 1;
inline constexpr int kExitUsage = 2;

// The arguments after the program's name, from the wide command line, so
// that a file name outside the ANSI code page arrives as it was typed.
std::vector<std::wstring> CommandLineArguments();

// False, with the reason (UTF-8), for anything it does not understand.
bool ParseOptions(const std::vector<std::wstring>& arguments, CheckOptions& options,
                  std::string& strError);

// The usage, with the exit statuses.
const char* UsageText();
