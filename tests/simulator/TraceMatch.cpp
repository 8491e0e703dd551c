/*
 * Compares recorded lines with expected ones and returns a gtest AssertionResult, so that a failed
 * check prints its own explanation. One comparison pairs the lists index by index and the other
 * moves through the expected lines while it reads the actual ones. Both share the same line
 * matching and the same numbered listing.
 */
#include "TraceMatch.h"

#include <sstream>

namespace
{

// With "dll attach *" the first 11 characters must agree and the rest is free. A lone "*" matches
// every line, and a '*' elsewhere is an ordinary character.
bool LineMatches(const std::string& actual, const std::string& expected)
{
    if (!expected.empty() && expected.back() == '*')
        return actual.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
    return actual == expected;
}

std::string Listing(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); ++i)
        out << "  " << i + 1 << ": " << lines[i] << "\n";
    return out.str();
}

}  // namespace

::testing::AssertionResult TraceMatches(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected)
{
    size_t count = std::max(actual.size(), expected.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (i >= actual.size() || i >= expected.size() || !LineMatches(actual[i], expected[i]))
        {
            return ::testing::AssertionFailure()
                   << "first difference at line " << i + 1 << "\nexpected:\n"
                   << Listing(expected) << "actual:\n"
                   << Listing(actual);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TraceContainsInOrder(const std::vector<std::string>& actual,
                                                const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const std::string& line : actual)
    {
        // Each actual line satisfies at most one expected line, so a text expected twice must
        // occur twice.
        if (next < expected.size() && LineMatches(line, expected[next]))
            ++next;
    }
    if (next == expected.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "missing, in this order, from line " << next + 1 << " on:\n"
           << Listing(expected) << "actual:\n"
           << Listing(actual);
}
