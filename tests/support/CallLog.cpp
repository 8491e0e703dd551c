#include "CallLog.h"

#include <cstdarg>
#include <cstdio>

CallLog& CallLog::Get()
{
    static CallLog log;
    return log;
}

std::vector<std::string> CallLog::Filtered(const std::vector<std::string>& prefixes) const
{
    std::vector<std::string> result;
    for (const std::string& entry : m_entries)
    {
        for (const std::string& prefix : prefixes)
        {
            if (entry.compare(0, prefix.size(), prefix) == 0)
            {
                result.push_back(entry);
                break;
            }
        }
    }
    return result;
}

std::string Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

::testing::AssertionResult SequencesEqual(const std::vector<std::string>& expected,
                                          const std::vector<std::string>& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "sequences differ\n";
    const size_t n = expected.size() > actual.size() ? expected.size() : actual.size();
    for (size_t i = 0; i < n; ++i)
    {
        const std::string e = i < expected.size() ? expected[i] : "(none)";
        const std::string a = i < actual.size() ? actual[i] : "(none)";
        failure << (e == a ? "    " : " >> ") << i << ": expected " << e << "\n"
                << (e == a ? "    " : " >> ") << i << ":   actual " << a << "\n";
    }
    return failure;
}
