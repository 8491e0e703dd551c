/*
 * Turns the seed setting's text into a 64-bit number, or into the reason for refusing it. Both
 * public functions run the same ReadSeed, so the verdict and the message cannot disagree.
 */
#include "SeedText.h"

#include "Trace.h"

namespace sim
{

namespace
{
enum class SeedReading
{
    Number,
    NotANumber,
    OutOfRange,
};

// Reads every digit even past an overflow, so that a number too large is
// told apart from a text that is none.
SeedReading ReadSeed(const std::wstring& text, std::uint64_t& seed)
{
    size_t at = 0;
    unsigned base = 10;
    // The text needs a digit after the prefix: a bare "0x" stays decimal and is refused at its x.
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
    {
        base = 16;
        at = 2;
    }
    if (at >= text.size())
        return SeedReading::NotANumber;
    std::uint64_t value = 0;
    bool overflow = false;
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
            return SeedReading::NotANumber;
        // Tests before multiplying, as the product itself would wrap. With value
        // 1844674407370955161 in decimal, digit 5 gives the limit 1844674407370955161 and fits;
        // digit 6 gives 1844674407370955160, so it overflows.
        if (value > (UINT64_MAX - digit) / base)
            overflow = true;
        // May wrap once overflow is set; that is harmless, because the flag stays set and the
        // value is then dropped.
        value = value * base + digit;
    }
    if (overflow)
        return SeedReading::OutOfRange;
    seed = value;
    return SeedReading::Number;
}
}  // namespace

bool ParseSeed(const std::wstring& text, std::uint64_t& seed)
{
    return ReadSeed(text, seed) == SeedReading::Number;
}

// Meant for a text that ParseSeed has refused: anything not out of range, even a valid number, is
// described as not a number.
std::string SeedError(const std::wstring& text)
{
    std::uint64_t ignored = 0;
    std::string quoted = QuotedText(text.data(), text.size()).text;
    if (ReadSeed(text, ignored) == SeedReading::OutOfRange)
        return quoted +
               " is out of range (at most 64 bits: 18446744073709551615, or 0xFFFFFFFFFFFFFFFF)";
    return quoted + " is not a number (decimal, or hex after 0x)";
}

}  // namespace sim
