// The number formatter that turns readings into text: any double (the
// device's raw value reaches it as one), with 0 to 40 decimals as the
// program's format strings ask for. The text must be "inf", "-inf", "nan"
// or an optional '-', digits without a needless leading zero, and exactly
// that many decimals after a point.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/NumberText.h"

namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool WellFormed(const std::string& text, int decimals)
{
    if (text == "inf" || text == "-inf" || text == "nan")
        return true;
    std::size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
    std::size_t integerBegin = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    std::size_t integerLength = at - integerBegin;
    if (integerLength == 0 || (integerLength > 1 && text[integerBegin] == '0'))
        return false;
    if (decimals == 0)
        return at == text.size();
    if (at >= text.size() || text[at] != '.')
        return false;
    ++at;
    std::size_t fractionBegin = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at == text.size() && at - fractionBegin == static_cast<std::size_t>(decimals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(double) + 1)
        return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    int decimals = data[sizeof value] % 41;
    std::string text = AfxFormatFixed(value, decimals);
    if (!WellFormed(text, decimals))
    {
        std::fprintf(stderr, "AfxFormatFixed(%.17g, %d) gave \"%s\"\n", value, decimals,
                     text.c_str());
        std::abort();
    }
    return 0;
}
