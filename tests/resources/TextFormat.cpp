/*
 * Turns values into text for comparison: UTF-16 becomes UTF-8 through two Windows calls, one that
 * measures and one that fills, and quoting builds on that conversion.
 */
#include "TextFormat.h"

#include <cstdio>

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The explicit length leaves out a terminator, so the measured byte count is exactly the size
    // of the result; U+00E9 alone gives 2.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length,
                        nullptr, nullptr);
    return result;
}

std::string Hex(DWORD value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*lX", digits, static_cast<unsigned long>(value));
    return buffer;
}

std::string Quoted(const std::wstring& text)
{
    return "\"" + Utf8(text) + "\"";
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string result;
    for (const std::string& line : lines)
        result += line + "\n";
    return result;
}
