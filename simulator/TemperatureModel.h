// The figures the simulated sensor measures. They depend only on the seed
// and the tick number, never on the clock, so that a seed gives the same
// readings in every run.
#pragma once

#include <windows.h>

#include <cstdint>

#include "FaultPlan.h"

namespace sim
{

class TemperatureModel
{
public:
    explicit TemperatureModel(std::uint64_t seed = 0);

    // Degrees Celsius of a channel at a tick: a slow swing made of two
    // sines plus a little noise, well inside the channel's limits.
    double Celsius(Channel channel, std::uint32_t tick) const;

private:
    std::uint64_t m_seed;
    double m_base[kChannelCount];
    double m_phase[kChannelCount][2];
};

// The register value for a temperature: 0.02 K a count, rounded to the
// nearest count and held within 0..65535.
USHORT RawFromCelsius(double celsius);
double CelsiusFromRaw(USHORT raw);

// A well-mixed 64-bit hash (SplitMix64's finaliser).
std::uint64_t Mix(std::uint64_t value);

}  // namespace sim
