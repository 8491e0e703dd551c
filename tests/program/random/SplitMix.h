// The random runs' own generator (splitmix64): the same seed gives the same
// run on every machine and library, which std::rand does not promise.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

class SplitMix
{
public:
    explicit SplitMix(uint64_t nSeed) : m_nState(nSeed) {}

    uint64_t Next()
    {
        uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // In [nLow, nHigh], both included.
    int Between(int nLow, int nHigh)
    {
        const uint64_t nSpan = static_cast<uint64_t>(static_cast<int64_t>(nHigh) - nLow) + 1;
        return static_cast<int>(nLow + static_cast<int64_t>(Next() % nSpan));
    }

    bool Percent(int nPercent) { return Between(0, 99) < nPercent; }

    template <class T>
    const T& OneOf(const std::vector<T>& choices)
    {
        return choices[static_cast<size_t>(Between(0, static_cast<int>(choices.size()) - 1))];
    }

    // The index of a choice, each as likely as its weight; a weight of 0
    // is never chosen.
    size_t Weighted(std::initializer_list<int> weights)
    {
        int nTotal = 0;
        for (int nWeight : weights)
            nTotal += nWeight;
        int nPick = Between(0, nTotal - 1);
        size_t i = 0;
        for (int nWeight : weights)
        {
            if (nPick < nWeight)
                return i;
            nPick -= nWeight;
            ++i;
        }
        return i - 1;
    }

private:
    uint64_t m_nState;
};
