// One ordered record of what happened during a test: component calls,
// COM start and end, message boxes. Tests compare it with the sequence they
// expect, and print both on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CallLog
{
public:
    static CallLog& Get();

    void Add(std::string entry) { m_entries.push_back(std::move(entry)); }
    void Clear() { m_entries.clear(); }
    const std::vector<std::string>& Entries() const { return m_entries; }

    // Only the entries that start with one of the prefixes.
    std::vector<std::string> Filtered(const std::vector<std::string>& prefixes) const;

private:
    std::vector<std::string> m_entries;
};

// printf-style formatting into a std::string.
std::string Printf(const char* format, ...);

// Both sequences, one entry a line, side by side where they differ.
::testing::AssertionResult SequencesEqual(const std::vector<std::string>& expected,
                                          const std::vector<std::string>& actual);
#define EXPECT_SEQUENCE(expected, actual) EXPECT_TRUE(SequencesEqual((expected), (actual)))
