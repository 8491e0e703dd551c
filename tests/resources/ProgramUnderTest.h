// The built program whose file the version tests read, named by the first
// command-line argument that is not a gtest flag.
#pragma once

#include <string>

// The path as a Windows path; empty when no argument was given. Wine hands
// a Unix path through unchanged, so an absolute Unix path is turned into its
// Z: drive form, which Wine maps to the root of the Unix file system.
std::wstring ProgramUnderTestPath();
