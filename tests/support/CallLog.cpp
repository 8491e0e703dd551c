/*
 * Keeps one process-wide list of text entries and gives tests ways to read it back and compare it.
 * Entries stay in the order they were added, so a position in the list serves as a bookmark: a
 * test notes the size, acts, then reads from there. The remaining functions turn values into entry
 * text and lay two sequences out side by side when they differ.
 */
#include "CallLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>

CallLog& CallLog::Get()
{
    static CallLog log;
    return log;
}

std::vector<std::string> CallLog::Filtered(const std::vector<std::string>& prefixes,
                                           size_t nFrom) const
{
    std::vector<std::string> result;
    for (const std::string& entry : From(nFrom))
    {
        for (const std::string& prefix : prefixes)
        {
            if (entry.compare(0, prefix.size(), prefix) == 0)
            {
                result.push_back(entry);
                // An entry that matches two prefixes is still kept once.
                break;
            }
        }
    }
    return result;
}

std::vector<std::string> CallLog::From(size_t nFrom) const
{
    // A start at or past the end gives an empty list; without this check the iterator below would
    // run beyond the end.
    if (nFrom >= m_entries.size())
        return {};
    return std::vector<std::string>(m_entries.begin() + static_cast<std::ptrdiff_t>(nFrom),
                                    m_entries.end());
}

int CallLog::Count(const std::string& entry) const
{
    return static_cast<int>(std::count(m_entries.begin(), m_entries.end(), entry));
}

std::string Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char buffer[1024];
    // Longer text is cut to 1023 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

::testing::AssertionResult SequencesEqual(const std::vector<std::string>& expected,
                                          const std::vector<std::string>& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // Starts at the length of "expected", so nWidth - 8 cannot wrap below zero.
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
        const bool bDiffers = i >= expected.size() || i >= actual.size() || left != right;
        // With {"a"} expected and {"a", "b"} actual, the second row is marked and shows "-"
        // against "b"; later differences stay unmarked.
        message << (bDiffers && !bMarked ? ">>  " : "    ") << left
                << std::string(nWidth - std::min(nWidth, left.size()) + 2, ' ') << right << "\n";
        bMarked = bMarked || bDiffers;
    }
    return ::testing::AssertionFailure() << message.str();
}

std::string Hex(unsigned long long value)
{
    return Printf("0x%llX", value);
}

std::string KeyName(WPARAM vk)
{
    switch (vk)
    {
    case VK_ESCAPE:
        return "Esc";
    case VK_RETURN:
        return "Enter";
    case VK_F1:
        return "F1";
    case VK_F5:
        return "F5";
    case VK_TAB:
        return "Tab";
    default:
        break;
    }
    // Virtual key codes of letters and digits equal their ASCII codes, so the cast gives the
    // character.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(vk));
    return "key " + Hex(vk);
}

std::string YesNo(bool value)
{
    return value ? "yes" : "no";
}
