/*
 * Keeps one list of text lines for the whole process: Record appends to it, and a test compares
 * the result of Recorded with its expected table through ExpectSequence. Recorded gives a
 * reference to the live list, so later changes show through it. Lines are compared as whole texts,
 * and the small helpers give values one fixed spelling for that.
 */
#include "EventRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace
{
std::vector<std::string> record;
}  // namespace

void Record(const std::string& line)
{
    record.push_back(line);
}

const std::vector<std::string>& Recorded()
{
    return record;
}

void ClearRecord()
{
    record.clear();
}

bool WasRecorded(const std::string& line)
{
    return std::find(record.begin(), record.end(), line) != record.end();
}

void ExpectSequence(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual, const char* file, int line)
{
    if (expected == actual)
        return;
    // 8 is the length of the heading "expected", so the padding below never becomes negative.
    size_t nWidth = 8;
    for (const std::string& text : expected)
        nWidth = std::max(nWidth, text.size());
    std::ostringstream message;
    message << "the sequence differs from the expected one\n";
    message << "    " << std::string("expected") << std::string(nWidth - 8 + 2, ' ') << "actual\n";
    bool bMarked = false;
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i)
    {
        const std::string left = i < expected.size() ? expected[i] : "-";
        const std::string right = i < actual.size() ? actual[i] : "-";
        // The lengths are tested as well, because a recorded line could itself be "-", the sign
        // for a missing one.
        const bool bDiffers = i >= expected.size() || i >= actual.size() || left != right;
        message << (bDiffers && !bMarked ? ">>  " : "    ") << left
                << std::string(nWidth - std::min(nWidth, left.size()) + 2, ' ') << right << "\n";
        bMarked = bMarked || bDiffers;
    }
    ADD_FAILURE_AT(file, line) << message.str();
}

std::string Hex(unsigned long long value)
{
    // The longest text is "0x", 16 digits and the terminator, 19 characters.
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", value);
    return text;
}

std::string KeyName(WPARAM vk)
{
    switch (vk)
    {
    case VK_ESCAPE: return "Esc";
    case VK_RETURN: return "Enter";
    case VK_F1: return "F1";
    case VK_F5: return "F5";
    case VK_TAB: return "Tab";
    default: break;
    }
    // The key codes of letters and digits equal their characters: 0x41 gives "A".
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(vk));
    return "key " + Hex(vk);
}

std::string YesNo(bool value)
{
    return value ? "yes" : "no";
}
