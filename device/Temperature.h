// The conversion, range test and integer forms of the channel readings.
#pragma once

#include <cstdint>

// A raw reading counts 0.02 kelvin. The scale and offset are the
// single-precision values nearest to 0.02 and -273.15; product and sum are
// formed in double precision, where both are exact for every 16-bit raw
// value, and rounded once to single precision.
float RawToCelsius(std::uint16_t nRaw);

// A reading is out of range when the lower limit is greater than it or it is
// greater than the upper limit, compared in single precision; so a limit
// that is not a number excludes nothing on its side.
bool IsWithinLimits(float fValue, float fLower, float fUpper);

// Toward zero, to 32 bits. Beyond the 32-bit range: the low 32 bits of the
// 64-bit truncation; NaN and magnitudes of 2^63 or more give 0.
std::int32_t TruncateToInt32(double value);

// An upper limit shows, and ends its bar, at the limit plus one half,
// formed in double precision.
double UpperLimitPlusHalf(float fUpper);
