// Compares a trace with an expected table of lines. An expected line that
// ends in '*' matches any line that starts with the text before the '*'.
// On a mismatch both sequences are printed in full.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

::testing::AssertionResult TraceMatches(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected);

// Whether the lines appear in this order (other lines may come between).
::testing::AssertionResult TraceContainsInOrder(const std::vector<std::string>& actual,
                                                const std::vector<std::string>& expected);
