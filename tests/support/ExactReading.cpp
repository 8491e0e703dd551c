#include "ExactReading.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace
{
// A non-negative integer of any size, in base 10^9 limbs, least significant
// first. Only what the reference needs.
class Natural
{
public:
    static Natural FromDigits(const std::string& digits)
    {
        Natural n;
        for (char c : digits)
        {
            n.MultiplyBy(10);
            n.Add(Natural(static_cast<std::uint32_t>(c - '0')));
        }
        return n;
    }

    Natural() = default;
    explicit Natural(std::uint32_t value)
    {
        if (value != 0)
            m_limbs.push_back(value % kBase);
        if (value >= kBase)
            m_limbs.push_back(value / kBase);
    }

    bool IsZero() const { return m_limbs.empty(); }

    void MultiplyBy(std::uint32_t factor)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : m_limbs)
        {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0)
        {
            m_limbs.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
        Trim();
    }

    Natural Times(std::uint32_t factor) const
    {
        Natural n = *this;
        n.MultiplyBy(factor);
        return n;
    }

    void Add(const Natural& other)
    {
        if (m_limbs.size() < other.m_limbs.size())
            m_limbs.resize(other.m_limbs.size(), 0);
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < m_limbs.size(); ++i)
        {
            std::uint32_t sum = m_limbs[i] + carry +
                                (i < other.m_limbs.size() ? other.m_limbs[i] : 0);
            carry = sum >= kBase ? 1 : 0;
            m_limbs[i] = sum - carry * kBase;
        }
        if (carry != 0)
            m_limbs.push_back(carry);
    }

    // this - other; other must not be greater.
    void Subtract(const Natural& other)
    {
        if (Compare(*this, other) < 0)
            throw std::logic_error("negative difference");
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < m_limbs.size(); ++i)
        {
            std::int64_t difference = static_cast<std::int64_t>(m_limbs[i]) - borrow -
                                      (i < other.m_limbs.size() ? other.m_limbs[i] : 0);
            borrow = difference < 0 ? 1 : 0;
            m_limbs[i] = static_cast<std::uint32_t>(difference + borrow * kBase);
        }
        Trim();
    }

    static int Compare(const Natural& a, const Natural& b)
    {
        if (a.m_limbs.size() != b.m_limbs.size())
            return a.m_limbs.size() < b.m_limbs.size() ? -1 : 1;
        for (std::size_t i = a.m_limbs.size(); i-- > 0;)
        {
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
        }
        return 0;
    }

    std::string Digits() const
    {
        if (m_limbs.empty())
            return "0";
        std::string text = std::to_string(m_limbs.back());
        for (std::size_t i = m_limbs.size() - 1; i-- > 0;)
        {
            std::string limb = std::to_string(m_limbs[i]);
            text += std::string(9 - limb.size(), '0') + limb;
        }
        return text;
    }

private:
    static constexpr std::uint32_t kBase = 1000000000;

    void Trim()
    {
        while (!m_limbs.empty() && m_limbs.back() == 0)
            m_limbs.pop_back();
    }

    std::vector<std::uint32_t> m_limbs;
};

// A decimal constant split into its digits and the count of decimals.
struct DecimalConstant
{
    Natural digits;
    int decimals;
};

DecimalConstant Parse(const std::string& text)
{
    const std::size_t point = text.find('.');
    std::string digits = text;
    digits.erase(point, 1);
    return {Natural::FromDigits(digits), static_cast<int>(text.size() - point - 1)};
}

Natural PowerOfTen(int n)
{
    Natural p(1);
    for (int i = 0; i < n; ++i)
        p.MultiplyBy(10);
    return p;
}

// Adds one to a string of decimal digits, carrying to the left (a new
// leading digit when every digit was 9).
void Increment(std::string& digits)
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

// The one-decimal text of a non-negative fixed-point number (digits with
// `decimals` of them after the point): first cut to 17 significant digits,
// the 17th rounded up when the 18th is 5 or more, then cut to one decimal,
// rounded up when the next digit is 5 or more.
std::string OneDecimalText(std::string digits, int decimals)
{
    // At least one digit before the point and two after it.
    while (decimals < 2)
    {
        digits += '0';
        ++decimals;
    }
    while (static_cast<int>(digits.size()) < decimals + 1)
        digits.insert(digits.begin(), '0');

    const std::size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && first + 17 < digits.size())
    {
        const bool bUp = digits[first + 17] >= '5';
        std::string kept = digits.substr(0, first + 17);
        if (bUp)
            Increment(kept);
        digits = kept + std::string(digits.size() - (first + 17), '0');
        // An added leading digit lengthens the integer part, not the decimals.
    }

    const std::size_t integerLength = digits.size() - static_cast<std::size_t>(decimals);
    std::string kept = digits.substr(0, integerLength + 1);
    if (digits[integerLength + 1] >= '5')
        Increment(kept);
    std::string integerPart = kept.substr(0, kept.size() - 1);
    const std::size_t nonZero = integerPart.find_first_not_of('0');
    integerPart = nonZero == std::string::npos ? "0" : integerPart.substr(nonZero);
    return integerPart + "." + kept.back();
}
}  // namespace

ExactReading ExactReadingOf(std::uint16_t nRaw)
{
    // The single-precision constants' exact decimal values.
    static const DecimalConstant scale = Parse("0.0199999995529651641845703125");
    static const DecimalConstant offset = Parse("273.149993896484375");  // subtracted

    // x * 10^decimals = raw * scale - offset, exactly.
    const int decimals = scale.decimals > offset.decimals ? scale.decimals : offset.decimals;
    Natural product = scale.digits.Times(nRaw);
    for (int i = scale.decimals; i < decimals; ++i)
        product.MultiplyBy(10);
    Natural subtrahend = offset.digits;
    for (int i = offset.decimals; i < decimals; ++i)
        subtrahend.MultiplyBy(10);
    const bool bNegative = Natural::Compare(product, subtrahend) < 0;
    Natural magnitude = bNegative ? subtrahend : product;
    magnitude.Subtract(bNegative ? product : subtrahend);
    if (magnitude.IsZero())
        throw std::logic_error("no raw value converts to exactly zero");

    // |x| = magnitude / divisor. Scale by powers of two until the quotient
    // has 24 bits: |x| * 2^k = numerator / divisor in [2^23, 2^24).
    Natural numerator = magnitude;
    Natural divisor = PowerOfTen(decimals);
    int k = 0;
    while (Natural::Compare(numerator, divisor.Times(1u << 23)) < 0)
    {
        numerator.MultiplyBy(2);
        ++k;
    }
    while (Natural::Compare(numerator, divisor.Times(1u << 24)) >= 0)
    {
        divisor.MultiplyBy(2);
        --k;
    }
    std::uint32_t q = 0;
    for (int bit = 23; bit >= 0; --bit)
    {
        const std::uint32_t candidate = q | (1u << bit);
        if (Natural::Compare(divisor.Times(candidate), numerator) <= 0)
            q = candidate;
    }
    Natural twiceRemainder = numerator;
    twiceRemainder.Subtract(divisor.Times(q));
    twiceRemainder.MultiplyBy(2);
    const int half = Natural::Compare(twiceRemainder, divisor);
    if (half > 0 || (half == 0 && (q & 1) != 0))
        ++q;  // to nearest, ties to even
    if (k < 0)
        throw std::logic_error("the reference only expects values below 2^24");

    // The float is q * 2^-k = q * 5^k / 10^k.
    Natural exact(q);
    for (int i = 0; i < k; ++i)
        exact.MultiplyBy(5);
    std::string digits = exact.Digits();
    while (static_cast<int>(digits.size()) < k + 1)
        digits.insert(digits.begin(), '0');
    const std::string integerPart = digits.substr(0, digits.size() - static_cast<std::size_t>(k));
    const std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(k));

    ExactReading reading;
    const std::string sign = bNegative ? "-" : "";
    reading.celsius = sign + integerPart;
    const std::size_t lastDigit = fraction.find_last_not_of('0');
    if (lastDigit != std::string::npos)
        reading.celsius += "." + fraction.substr(0, lastDigit + 1);
    reading.value = std::ldexp(static_cast<float>(q), -k) * (bNegative ? -1.0f : 1.0f);
    reading.text = sign + OneDecimalText(digits, k);
    const std::int32_t whole = std::stoi(integerPart);
    reading.barPosition = bNegative ? -whole : whole;
    return reading;
}
