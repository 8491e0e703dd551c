#include "NumberText.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace
{

// Unsigned integer in base 10^9, least significant limb first. The exact
// decimal expansion of any double is an integer of at most 767 digits once
// the binary point is moved out (mantissa times a power of 5 or of 2), so a
// fixed array suffices and no allocation is needed while multiplying.
class DecimalBigInt
{
public:
    explicit DecimalBigInt(std::uint64_t value)
    {
        do
        {
            m_limbs[m_size++] = static_cast<std::uint32_t>(value % kBase);
            value /= kBase;
        } while (value != 0);
    }

    // factor <= 2^31: a limb times the factor plus the carry stays below 2^64.
    void MultiplyBy(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < m_size; ++i)
        {
            const std::uint64_t product = std::uint64_t(m_limbs[i]) * factor + carry;
            m_limbs[i] = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0)
        {
            m_limbs[m_size++] = static_cast<std::uint32_t>(carry % kBase);
            carry /= kBase;
        }
    }

    void MultiplyByPowerOf2(int exponent)
    {
        for (; exponent >= 30; exponent -= 30)
            MultiplyBy(std::uint32_t(1) << 30);
        if (exponent > 0)
            MultiplyBy(std::uint32_t(1) << exponent);
    }

    void MultiplyByPowerOf5(int exponent)
    {
        static const std::uint32_t kPowersOf5[] = {1,       5,        25,        125,       625,
                                                   3125,    15625,    78125,     390625,    1953125,
                                                   9765625, 48828125, 244140625, 1220703125};
        const int kLargest = 13;
        for (; exponent >= kLargest; exponent -= kLargest)
            MultiplyBy(kPowersOf5[kLargest]);
        // The loop leaves the exponent below kLargest, the last index.
        if (exponent > 0)
            // cppcheck-suppress arrayIndexOutOfBoundsCond
            MultiplyBy(kPowersOf5[exponent]);
    }

    // Decimal digits, most significant first, without leading zeros.
    std::string Digits() const
    {
        std::string text;
        text.reserve(std::size_t(m_size) * 9);
        char limb[9];
        for (int i = m_size - 1; i >= 0; --i)
        {
            std::uint32_t value = m_limbs[i];
            for (int k = 8; k >= 0; --k)
            {
                limb[k] = char('0' + value % 10);
                value /= 10;
            }
            int first = 0;
            if (i == m_size - 1)
                while (first < 8 && limb[first] == '0')
                    ++first;
            text.append(limb + first, limb + 9);
        }
        return text;
    }

private:
    static constexpr std::uint32_t kBase = 1000000000;
    static constexpr int kMaxLimbs = 90;  // 810 digits
    std::uint32_t m_limbs[kMaxLimbs];
    int m_size = 0;
};

// Adds one to the number written in `digits` (a carry may lengthen it).
void IncrementDigits(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;)
    {
        if (digits[i] != '9')
        {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Keeps all but the last `count` digits; the dropped part rounds the kept
// one up when its first digit is 5 or more. Nothing kept counts as 0.
void DropDigitsRoundingUp(std::string& digits, std::size_t count)
{
    if (count == 0)
        return;
    const bool roundUp = count <= digits.size() && digits[digits.size() - count] >= '5';
    digits.resize(count < digits.size() ? digits.size() - count : 0);
    if (digits.empty())
        digits = "0";
    if (roundUp)
        IncrementDigits(digits);
}

const std::size_t kSignificantDigits = 17;

// mantissa * 2^exponent as digits * 10^scale, exactly.
void ExactDecimal(std::uint64_t mantissa, int exponent, std::string& digits, long long& scale)
{
    scale = 0;
    if (mantissa == 0)
    {
        digits = "0";
        return;
    }
    // Trailing zero bits only lengthen the arithmetic.
    while ((mantissa & 1) == 0)
    {
        mantissa >>= 1;
        ++exponent;
    }
    DecimalBigInt number(mantissa);
    if (exponent >= 0)
    {
        number.MultiplyByPowerOf2(exponent);
    }
    else
    {
        // m * 2^-k = m * 5^k / 10^k
        number.MultiplyByPowerOf5(-exponent);
        scale = exponent;
    }
    digits = number.Digits();
}

// The units of the last decimal, as text with the point before the last
// fractionLength digits.
std::string FixedText(std::string digits, std::size_t fractionLength, bool negative)
{
    if (digits.size() <= fractionLength)
        digits.insert(0, fractionLength + 1 - digits.size(), '0');

    std::string text;
    text.reserve(digits.size() + 2);
    if (negative)
        text += '-';
    const std::size_t integerLength = digits.size() - fractionLength;
    text.append(digits, 0, integerLength);
    if (fractionLength != 0)
    {
        text += '.';
        text.append(digits, integerLength, fractionLength);
    }
    return text;
}

}  // namespace

std::string AfxFormatFixed(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;

    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biasedExponent = int((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);

    if (biasedExponent == 0x7ff)
    {
        if (fraction != 0)
            return "nan";
        return negative ? "-inf" : "inf";
    }

    // |value| = mantissa * 2^exponent exactly; subnormals have no hidden bit.
    const std::uint64_t mantissa = biasedExponent != 0 ? fraction | (std::uint64_t(1) << 52)
                                                       : fraction;
    const int exponent = biasedExponent != 0 ? biasedExponent - 1075 : -1074;

    // |value| = digits * 10^scale, exactly.
    std::string digits;
    long long scale = 0;
    ExactDecimal(mantissa, exponent, digits, scale);

    // First rounding: 17 significant digits, decided by the 18th alone.
    if (digits.size() > kSignificantDigits)
    {
        scale += static_cast<long long>(digits.size() - kSignificantDigits);
        DropDigitsRoundingUp(digits, digits.size() - kSignificantDigits);
    }

    // Second rounding, on the magnitude, hence half away from zero: `digits`
    // becomes the number of units of the last requested decimal.
    const long long shift = scale + decimals;
    if (shift >= 0)
        digits.append(static_cast<std::size_t>(shift), '0');
    else
        DropDigitsRoundingUp(digits, static_cast<std::size_t>(-shift));

    return FixedText(std::move(digits), static_cast<std::size_t>(decimals), negative);
}
