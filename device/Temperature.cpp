/*
 * Turns raw channel counts into degrees Celsius, tests them against limits and makes the whole
 * numbers the bars take; the functions keep no state.
 */
#include "Temperature.h"

#include <cmath>

namespace
{
constexpr float kKelvinPerCount = 0.02f;
constexpr float kCelsiusOffset = -273.15f;
}  // namespace

float RawToCelsius(std::uint16_t nRaw)
{
    return static_cast<float>(nRaw * static_cast<double>(kKelvinPerCount) +
                              static_cast<double>(kCelsiusOffset));
}

bool IsWithinLimits(float fValue, float fLower, float fUpper)
{
    return !(fLower > fValue || fValue > fUpper);
}

std::int32_t TruncateToInt32(double value)
{
    if (std::isnan(value) || std::fabs(value) >= 9223372036854775808.0)
        return 0;
    // Out-of-range values wrap rather than saturate: 4294967301.0 gives 5. For -1.5 the low word
    // is 0xFFFFFFFF, which the second branch below turns into -0 - 1 = -1.
    const std::uint64_t nBits = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    const std::uint32_t nLow = static_cast<std::uint32_t>(nBits);
    // The low 32 bits read as a two's-complement number.
    return nLow <= 0x7FFFFFFFu ? static_cast<std::int32_t>(nLow)
                               : -static_cast<std::int32_t>(~nLow) - 1;
}

double UpperLimitPlusHalf(float fUpper)
{
    return static_cast<double>(fUpper) + 0.5;
}
