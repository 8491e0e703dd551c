// One ordered record of what happened during a test: component calls,
// platform calls, COM start and end, message boxes, what the framework's
// windows did. Tests compare it with the sequence they expect, and print
// both on a mismatch.
#pragma once

#include <windows.h>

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

    // Only the entries that start with one of the prefixes, from entry
    // nFrom on.
    std::vector<std::string> Filtered(const std::vector<std::string>& prefixes,
                                      size_t nFrom = 0) const;
    // The entries from entry nFrom on.
    std::vector<std::string> From(size_t nFrom) const;
    // How often the entry is in the log.
    int Count(const std::string& entry) const;

private:
    std::vector<std::string> m_entries;
};

// Shorter names for the log, as the framework's tests use it.
inline void Record(const std::string& line)
{
    CallLog::Get().Add(line);
}
inline const std::vector<std::string>& Recorded()
{
    return CallLog::Get().Entries();
}
inline void ClearRecord()
{
    CallLog::Get().Clear();
}
inline bool WasRecorded(const std::string& line)
{
    return CallLog::Get().Count(line) > 0;
}

// printf-style formatting into a std::string.
std::string Printf(const char* format, ...);

// Both sequences side by side, one entry a line, the first difference
// marked.
::testing::AssertionResult SequencesEqual(const std::vector<std::string>& expected,
                                          const std::vector<std::string>& actual);
// The one way to assert a sequence; an expected sequence written in braces
// goes in parentheses: EXPECT_SEQUENCE((std::vector<std::string>{...}), log).
#define EXPECT_SEQUENCE(expected, actual) EXPECT_TRUE(SequencesEqual((expected), (actual)))

// Texts for record lines: "0x1F", "Esc", "yes".
std::string Hex(unsigned long long value);
std::string KeyName(WPARAM vk);
std::string YesNo(bool value);
