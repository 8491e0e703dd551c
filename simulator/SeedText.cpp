#include "SeedText.h"

#include "Trace.h"

namespace sim
{

bool ParseSeed(const std::wstring& text, std::uint64_t& seed)
{
    size_t at = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
    {
        base = 16;
        at = 2;
    }
    if (at >= text.size())
        return false;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at)
    {
        wchar_t c = text[at];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return false;
        if (value > (UINT64_MAX - digit) / base)
            return false;
        value = value * base + digit;
    }
    seed = value;
    return true;
}

std::string SeedError(const std::wstring& text)
{
    return std::string(QuotedText(text.data(), text.size()).text) +
           " is not a number (decimal, or hex after 0x)";
}

}  // namespace sim
