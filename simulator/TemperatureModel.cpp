#include "TemperatureModel.h"

#include <cmath>

namespace sim
{

namespace
{

constexpr double kTwoPi = 6.283185307179586476925286766559;

// One shape per channel. The object swings faster and wider than the
// ambient air, as an object on a sensor's bench does; both change by a
// visible tenth of a degree on most ticks and never by a jump.
struct ChannelShape
{
    double baseLow, baseSpan;  // centre of the swing: baseLow + [0, baseSpan)
    double amplitude[2];       // of the two sines, degrees
    double period[2];          // of the two sines, ticks
    double noise;              // half-width of the uniform noise, degrees
};

constexpr ChannelShape kShapes[kChannelCount] = {
    {38.0, 8.0, {10.0, 2.5}, {90.0, 31.0}, 0.08},  // Tobj1: about 26..59 C
    {21.0, 4.0, {2.0, 0.9}, {140.0, 23.0}, 0.04},  // Tamb: about 18..28 C
};

// A number in [0, 1) from a hash.
double Unit(std::uint64_t hash)
{
    return static_cast<double>(hash >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace

std::uint64_t Mix(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

TemperatureModel::TemperatureModel(std::uint64_t seed) : m_seed(Mix(seed))
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        m_base[c] = kShapes[c].baseLow + kShapes[c].baseSpan * Unit(Mix(m_seed + 16 * c));
        for (int k = 0; k < 2; ++k)
            m_phase[c][k] = kTwoPi * Unit(Mix(m_seed + 16 * c + 1 + k));
    }
}

double TemperatureModel::Celsius(Channel channel, std::uint32_t tick) const
{
    const ChannelShape& shape = kShapes[channel];
    double t = m_base[channel];
    for (int k = 0; k < 2; ++k)
        t += shape.amplitude[k] * std::sin(kTwoPi * tick / shape.period[k] + m_phase[channel][k]);
    // The noise of a tick is a hash of the tick, not the next number of a
    // generator, so it does not depend on how many reads came before.
    std::uint64_t noiseHash = Mix(m_seed ^ (static_cast<std::uint64_t>(tick) << 8) ^
                                  (channel + 0x5A));
    t += shape.noise * (2.0 * Unit(noiseHash) - 1.0);
    return t;
}

USHORT RawFromCelsius(double celsius)
{
    double counts = std::floor((celsius + 273.15) / 0.02 + 0.5);
    if (!(counts > 0.0))
        return 0;
    if (counts > 65535.0)
        return 65535;
    return static_cast<USHORT>(counts);
}

double CelsiusFromRaw(USHORT raw)
{
    return raw * 0.02 - 273.15;
}

}  // namespace sim
