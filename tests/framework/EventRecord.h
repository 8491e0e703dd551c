// What the code under test did, as lines of text in the order it happened,
// and the comparison of that record with a test's expected table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The record of the running test; the fixture clears it before each test.
void Record(const std::string& line);
const std::vector<std::string>& Recorded();
void ClearRecord();
// Whether a line equal to this one has been recorded.
bool WasRecorded(const std::string& line);

// Fails the calling test unless actual equals expected, printing both
// side by side with the first difference marked.
void ExpectSequence(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Texts for record lines.
std::string Hex(unsigned long long value);
std::string KeyName(WPARAM vk);
std::string YesNo(bool value);
