/*
 * Checks AfxFormatFixed against hand-written texts and against ReferenceFixed, a slow second
 * formatter working on exact decimal digits. ExactExpansion turns a double into its full digit
 * string, and ReferenceFixed rounds that string twice, first to 17 significant digits and then to
 * the decimals asked for, half away from zero both times. Hand-written rows go through
 * ExpectFormats; the sweeps over many values go through a Comparison, which gathers disagreements
 * for one assertion at the end.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// ---------------------------------------------------------------------------
// Reference formatter, deliberately built another way than the one under
// test: the exact decimal expansion is produced by halving or doubling a
// decimal digit string once per unit of the binary exponent, and both
// roundings are done in place on that fixed-point digit string.

struct FixedPointDigits
{
    std::string digits;         // most significant first; leading zeros allowed
    std::size_t integerLength;  // how many of them stand before the point
};

std::string DecimalOf(std::uint64_t value)
{
    std::string text;
    do
    {
        text.insert(text.begin(), char('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

// Long multiplication by two from the right. A carry left at the end becomes a new leading digit,
// so integerLength grows with it: "5" with length 1 becomes "10" with length 2.
void Double(FixedPointDigits& number)
{
    int carry = 0;
    for (std::size_t i = number.digits.size(); i-- > 0;)
    {
        const int twice = (number.digits[i] - '0') * 2 + carry;
        number.digits[i] = char('0' + twice % 10);
        carry = twice / 10;
    }
    if (carry != 0)
    {
        number.digits.insert(number.digits.begin(), char('0' + carry));
        ++number.integerLength;
    }
}

// Long division by two from the left. A final remainder is half a unit of the last place, which is
// exactly one more digit 5: "1" with integerLength 1 becomes "05", that is 0.5. Leading zeros are
// kept so that integerLength stays right.
void Halve(FixedPointDigits& number)
{
    int remainder = 0;
    for (char& digit : number.digits)
    {
        const int current = remainder * 10 + (digit - '0');
        digit = char('0' + current / 2);
        remainder = current % 2;
    }
    if (remainder != 0)
        number.digits += '5';
}

// Writes the value as a whole number times a power of two and applies that power step by step,
// without rounding. 26.25 is 105 with exponent -2, and halving "105" twice gives "0525" and then
// "02625" with integerLength 3. The value must be finite and not negative.
FixedPointDigits ExactExpansion(double magnitude)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(magnitude, &binaryExponent);
    // 0.5 <= fraction < 1 has at most 53 significant bits.
    std::uint64_t mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int exponent = binaryExponent - 53;
    // Fewer factors of two mean fewer steps below. Zero stays even for ever, so without the first
    // condition this loop would not end.
    while (mantissa != 0 && mantissa % 2 == 0)
    {
        mantissa /= 2;
        ++exponent;
    }
    FixedPointDigits number{DecimalOf(mantissa), 0};
    number.integerLength = number.digits.size();
    for (; exponent > 0; --exponent)
        Double(number);
    for (; exponent < 0; ++exponent)
        Halve(number);
    return number;
}

std::string ExactDecimalText(double magnitude)
{
    const FixedPointDigits number = ExactExpansion(magnitude);
    std::string integer = number.digits.substr(0, number.integerLength);
    // Below 1 the integer part is nothing but zeros and the search gives npos; the minimum then
    // leaves one zero standing.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    const std::string fraction = number.digits.substr(number.integerLength);
    return fraction.empty() ? integer : integer + "." + fraction;
}

// Adds one unit at `position`, carrying to the left.
void RoundUpAt(FixedPointDigits& number, std::size_t position)
{
    // Nines turn to zeros until a smaller digit takes the carry. If there is none, a 1 goes in
    // front and the point moves, as from 999 to 1000, so indexes computed before the call no
    // longer fit.
    for (std::size_t i = position + 1; i-- > 0;)
    {
        if (number.digits[i] != '9')
        {
            ++number.digits[i];
            return;
        }
        number.digits[i] = '0';
    }
    number.digits.insert(number.digits.begin(), '1');
    ++number.integerLength;
}

std::string ReferenceFixed(double value, int decimals)
{
    // NaN and the infinities have no digit expansion, so they are answered before ExactExpansion
    // is reached.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    FixedPointDigits number = ExactExpansion(std::fabs(value));
    std::string& digits = number.digits;

    const std::size_t first = digits.find_first_not_of('0');
    // The 18th significant digit decides, and everything from it on becomes zero:
    // 1.4499999999999999|555... turns into 1.45, which the second rounding then sees as a tie.
    // Zero has no significant digit and skips this step.
    if (first != std::string::npos && digits.size() - first > 17)
    {
        const bool up = digits[first + 17] >= '5';
        for (std::size_t i = first + 17; i < digits.size(); ++i)
            digits[i] = '0';
        if (up)
            RoundUpAt(number, first + 16);
    }

    // Index of the first digit to drop. It is computed after the first rounding because that may
    // have added a leading digit. decimals must be 0 or more here.
    const std::size_t deciding = number.integerLength + std::size_t(decimals);
    // Fills a short expansion with zeros up to and including the deciding digit, so that it can be
    // read and no decimals are missing from the text.
    if (digits.size() <= deciding)
        digits.append(deciding + 1 - digits.size(), '0');
    const bool up = digits[deciding] >= '5';
    digits.resize(deciding);
    // The last kept digit may stand before the point: 999.5 with 0 decimals keeps 999, and the
    // carry makes it 1000.
    if (up)
        RoundUpAt(number, deciding - 1);

    std::string integer = digits.substr(0, number.integerLength);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    // The sign bit is used instead of a comparison with zero, so -0.0 and values that round to
    // zero keep their minus: -0.01 with 1 decimal gives "-0.0".
    std::string text = std::signbit(value) ? "-" : "";
    text += integer;
    if (decimals > 0)
        text += "." + digits.substr(number.integerLength);
    return text;
}

// ---------------------------------------------------------------------------

// The program's conversion of a raw reading: product and sum in double
// precision, one rounding to single precision. The volatile store makes
// sure the rounding happens even where the x87 keeps wider intermediates.
float TemperatureOf(unsigned raw)
{
    // The constants are single precision values widened to double, and that shows in the text: raw
    // 15000 gives 26.84999847412109375 and prints as 26.8, while the double constants 0.02 and
    // -273.15 would lead to 26.85f and 26.9.
    volatile float stored = static_cast<float>(raw * static_cast<double>(0.02f) +
                                               static_cast<double>(-273.15f));
    return stored;
}

std::string Describe(double value)
{
    std::ostringstream text;
    text << std::hexfloat << value << " (exactly " << (std::signbit(value) ? "-" : "")
         << ExactDecimalText(std::fabs(value)) << ")";
    return text.str();
}

struct FormatCase
{
    double value;
    int decimals;
    const char* expected;
};

void ExpectFormats(const std::vector<FormatCase>& cases)
{
    for (const FormatCase& c : cases)
        EXPECT_EQ(c.expected, AfxFormatFixed(c.value, c.decimals))
            << "value " << Describe(c.value) << ", " << c.decimals << " decimals";
}

// Collects formatter/reference disagreements; prints the first few of them.
class Comparison
{
public:
    // Nothing fails here: a disagreement is only counted, and described if it is among the first
    // 20. A test must call ExpectNoMismatch at its end or the result is lost.
    void Check(const std::string& what, double value, int decimals)
    {
        const std::string expected = ReferenceFixed(value, decimals);
        const std::string actual = AfxFormatFixed(value, decimals);
        if (actual == expected)
            return;
        if (++m_mismatches <= 20)
            m_report << what << ": value " << Describe(value) << ", " << decimals
                     << " decimals: expected \"" << expected << "\", got \"" << actual << "\"\n";
    }

    void ExpectNoMismatch() const { EXPECT_EQ(0, m_mismatches) << m_report.str(); }

private:
    int m_mismatches = 0;
    std::ostringstream m_report;
};

TEST(NumberTextReference, GivesTheExactExpansionOfADouble)
{
    const struct
    {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0"},
        {0.5, "0.5"},
        {26.25, "26.25"},
        {0.05, "0.05000000000000000277555756156289135105907917022705078125"},
        {std::ldexp(1.0, 64), "18446744073709551616"},
        {static_cast<double>(0.02f), "0.0199999995529651641845703125"},
        {static_cast<double>(-273.15f) * -1, "273.149993896484375"},
        {static_cast<double>(TemperatureOf(15000)), "26.84999847412109375"},
        {static_cast<double>(TemperatureOf(65535)), "1037.5499267578125"},
        {-static_cast<double>(TemperatureOf(13657)), "0.0100000016391277313232421875"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ExactDecimalText(c.value)) << std::hexfloat << c.value;
}

// Ties go away from zero in both signs: 20.5 gives 21 and 26.25 gives 26.3, where rounding half to
// even would give 20 and 26.2.
TEST(NumberText, FormatsTheProgramsValues)
{
    ExpectFormats({
        // value                                     decimals  text
        {50.5, 0, "51"},
        {26.25, 1, "26.3"},
        {-9.5, 0, "-10"},
        {-0.01, 1, "-0.0"},
        {0.5, 0, "1"},
        {49.6 + 0.5, 0, "50"},
        {-20.5, 0, "-21"},
        {20.5, 0, "21"},
        {1037.5499267578125, 1, "1037.5"},
        {-273.149993896484375, 1, "-273.1"},
        {26.84999847412109375, 1, "26.8"},
        {static_cast<double>(26.85f), 1, "26.9"},  // 26.850000381...
        {-0.0500000007450580596923828125, 1, "-0.1"},
        {static_cast<double>(TemperatureOf(13657)), 1, "-0.0"},
        {static_cast<double>(TemperatureOf(0)), 1, "-273.1"},
        {static_cast<double>(TemperatureOf(15000)), 1, "26.8"},
        {static_cast<double>(TemperatureOf(65535)), 1, "1037.5"},
    });
}

// Rounding the exact value only once would give 1.4 for 1.45; the expected 1.5 needs the 17-digit
// step first.
TEST(NumberText, RoundsToSeventeenSignificantDigitsFirst)
{
    // Each value lies just below a tie; its 18th significant digit lifts the
    // 17 digits onto the tie, which then rounds away from zero.
    ExpectFormats({
        // value   decimals  text     exact expansion begins
        {1.45, 1, "1.5"},  // 1.4499999999999999|555...
        {-1.45, 1, "-1.5"},
        {10.35, 1, "10.4"},  // 10.349999999999999|644...
        {12.85, 1, "12.9"},  // 12.849999999999999|644...
        // Below a tie with an 18th digit under 5: stays below.
        {0.15, 1, "0.1"},                    // 0.14999999999999999|444...
        {2.675, 2, "2.67"},                  // 2.6749999999999998|223...
        {1.005, 2, "1.00"},                  // 1.0049999999999998|934...
        {std::nextafter(0.5, 0.0), 0, "0"},  // 0.49999999999999994|448...
        // Above a tie.
        {0.05, 1, "0.1"},  // 0.050000000000000000|277...
        {0.45, 1, "0.5"},  // 0.45000000000000001|110...
        // Digits past the 17th show as zeros.
        {std::ldexp(1.0, 63), 0, "9223372036854775800"},  // 92233720368547758|08
        {1e23, 0, "99999999999999992000000"},             // 99999999999999991|611392
        {0.1, 20, "0.10000000000000001000"},              // 0.10000000000000000|555...
    });
}

// A minus sign survives rounding to zero, a carry may lengthen the integer part (9.96 becomes
// 10.0), and a negative count of decimals acts like 0.
TEST(NumberText, WritesSignPointAndDigitsInFixedNotation)
{
    ExpectFormats({
        // value    decimals  text
        {0.0, 0, "0"},
        {0.0, 1, "0.0"},
        {-0.0, 0, "-0"},
        {-0.0, 1, "-0.0"},
        {0.25, 0, "0"},
        {0.75, 0, "1"},
        {-0.75, 0, "-1"},
        {-0.25, 0, "-0"},
        {0.04, 1, "0.0"},
        {9.96, 1, "10.0"},
        {-0.96, 1, "-1.0"},
        {999.5, 0, "1000"},
        {-999.95, 1, "-1000.0"},
        {123.456, 3, "123.456"},
        {1.0 / 3, 9, "0.333333333"},
        {2.0 / 3, 9, "0.666666667"},
        {1234567.0, 2, "1234567.00"},
        {std::numeric_limits<double>::denorm_min(), 9, "0.000000000"},
        {-std::numeric_limits<double>::denorm_min(), 1, "-0.0"},
        {26.25, -1, "26"},
    });
}

TEST(NumberText, WritesNanAndInfinitiesByName)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ExpectFormats({
        {infinity, 1, "inf"},
        {-infinity, 0, "-inf"},
        {nan, 1, "nan"},
        {std::copysign(nan, -1.0), 0, "nan"},
    });
}

TEST(NumberText, AgreesWithTheReferenceForEveryRawReadingAndItsLabels)
{
    Comparison comparison;
    // Goes through all 65536 values of 16 bits. The counter must be wider than that, or it would
    // wrap to 0 after 0xffff and the loop would not end.
    for (unsigned raw = 0; raw <= 0xffff; ++raw)
    {
        const float t = TemperatureOf(raw);
        comparison.Check("reading " + std::to_string(raw), t, 1);
        // The same values as channel limits: the lower label formats the
        // limit, the upper one the limit plus 0.5.
        comparison.Check("lower limit " + std::to_string(raw), t, 0);
        const double upperLabel = static_cast<double>(t) + 0.5;
        comparison.Check("upper limit " + std::to_string(raw), upperLabel, 0);
    }
    comparison.ExpectNoMismatch();
}

TEST(NumberText, AgreesWithTheReferenceForLimitsOfEveryMagnitude)
{
    const float limits[] = {
        -1000.0f, -273.15f, -50.0f,
        -0.5f,    0.0f,     -0.0f,
        0.5f,     1.5f,     25.0f,
        100.0f,   120.5f,   999.5f,
        1000.0f,  1e6f,     16777216.0f,
        1e10f,    3e38f,    FLT_MAX,
        -FLT_MAX, FLT_MIN,  std::numeric_limits<float>::denorm_min(),
        1e-3f,    -1e-7f,   0.1f,
        0.05f,
    };
    Comparison comparison;
    for (float limit : limits)
    {
        comparison.Check("lower limit", limit, 0);
        // Single precision cannot hold 16777216.5, but double can, so that label becomes 16777217.
        // At 3e38 the half is lost even in double and both labels read the same.
        const double upperLabel = static_cast<double>(limit) + 0.5;
        comparison.Check("upper limit", upperLabel, 0);
    }
    comparison.ExpectNoMismatch();
}

TEST(NumberText, AgreesWithTheReferenceAtTheEndsOfTheDoubleRange)
{
    // DBL_MAX has 309 integer digits, and the smallest denormal runs to 1074 decimals.
    // 4503599627370495.5 has exactly 17 significant digits, so its half survives the first
    // rounding and is a real tie at 0 decimals.
    const double values[] = {
        DBL_MAX,
        -DBL_MAX,
        DBL_MIN,
        std::numeric_limits<double>::denorm_min(),
        3 * std::numeric_limits<double>::denorm_min(),
        1e300,
        -1e-300,
        1e-5,
        5e-10,
        123456789012345678.0,
        0.1,
        0.3,
        2.5,
        1e15 + 0.5,
        4503599627370495.5,
    };
    Comparison comparison;
    for (double value : values)
        for (int decimals = 0; decimals <= 9; ++decimals)
            comparison.Check("value", value, decimals);
    comparison.ExpectNoMismatch();
}

}  // namespace
