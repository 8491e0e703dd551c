// The readings: plausible, smooth, visibly moving, inside the limits, and
// the same for the same seed, since they follow the reads, not the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ModuleSteps.h"
#include "ProgramSession.h"

namespace
{

// The raw values of a run, one element per tick in each vector, so that the index is the tick.
struct Readings
{
    std::vector<USHORT> tobj1;
    std::vector<USHORT> tamb;
};

// An activated module object of a fresh load.
class ActiveModule
{
public:
    explicit ActiveModule(const SimulatorSettings& settings) : m_simulator(settings)
    {
        // A constructor cannot use ASSERT_TRUE, which returns a value-less result from the
        // function; the test goes on after a failure, and Read copes with a missing module.
        EXPECT_TRUE(MakeActivatedModule(m_simulator, m_module));
    }

    USHORT Read(LONG reg)
    {
        USHORT raw = 0;
        // Without a module E_UNEXPECTED takes the place of the call, so the test fails rather than
        // calling through null; the value is then 0.
        EXPECT_EQ(S_OK, m_module ? m_module->ReadRaw(reg, &raw) : E_UNEXPECTED);
        return raw;
    }

    // Reads both registers per tick, Tobj1 first as the program does.
    Readings Ticks(int count)
    {
        Readings readings;
        for (int i = 0; i < count; ++i)
        {
            readings.tobj1.push_back(Read(7));
            readings.tamb.push_back(Read(6));
        }
        return readings;
    }

    LoadedSimulator& Simulator() { return m_simulator; }

private:
    // Declared before the module and so destroyed after it: the module's code must still be loaded
    // when its holder goes.
    LoadedSimulator m_simulator;
    InterfaceHolder<IModule> m_module;
};

Readings ReadWithSeed(const wchar_t* seed, int ticks)
{
    // The settings are faults, then seed. The module is gone when this function returns, so that
    // the next load starts again at the first tick. Two simulators alive at once would share one
    // loaded DLL, since LoadLibrary only counts further loads of the same path.
    ActiveModule module({nullptr, seed});
    return module.Ticks(ticks);
}

constexpr int kTicks = 240;  // two minutes of polling
// Zero, small and larger decimals, a hex form, and 18446744073709551615, which is the largest
// 64-bit number.
const wchar_t* const kSeeds[] = {L"0",        L"1",          L"42",
                                 L"20240601", L"0xFFFFFFFF", L"18446744073709551615"};

TEST(Readings, TheSameSeedGivesTheSameFigures)
{
    for (const wchar_t* seed : kSeeds)
    {
        Readings first = ReadWithSeed(seed, kTicks);
        Readings second = ReadWithSeed(seed, kTicks);
        EXPECT_EQ(first.tobj1, second.tobj1) << "seed " << seed;
        EXPECT_EQ(first.tamb, second.tamb) << "seed " << seed;
    }
}

TEST(Readings, AnotherSeedGivesOtherFigures)
{
    Readings one = ReadWithSeed(L"1", kTicks);
    Readings two = ReadWithSeed(L"2", kTicks);
    // One differing tick is enough for the vectors to be unequal.
    EXPECT_NE(one.tobj1, two.tobj1);
    EXPECT_NE(one.tamb, two.tamb);
}

// For one channel: how far a reading may jump, and the band a bench sensor
// shows (well inside the device's limits).
struct ChannelRule
{
    const char* name;
    // Points to the member of Readings that holds this channel, so that one loop checks both.
    std::vector<USHORT> Readings::*values;
    float lowLimit, highLimit;
    double bandLow, bandHigh;
    // In degrees Celsius, between two neighbouring ticks.
    double largestStep;
};

const ChannelRule kChannelRules[] = {
    {"Tobj1", &Readings::tobj1, kTobjMin, kTobjMax, 20.0, 65.0, 1.5},
    {"Tamb", &Readings::tamb, kTambMin, kTambMax, 15.0, 30.0, 0.5},
};

TEST(Readings, StayInsideTheLimitsAndMoveSmoothly)
{
    for (const wchar_t* seed : kSeeds)
    {
        Readings readings = ReadWithSeed(seed, kTicks);
        for (const ChannelRule& rule : kChannelRules)
        {
            const std::vector<USHORT>& values = readings.*rule.values;
            // Guards the loops below, which would pass without checking anything on an empty
            // vector.
            ASSERT_EQ(static_cast<size_t>(kTicks), values.size());
            for (size_t i = 0; i < values.size(); ++i)
            {
                double t = Celsius(values[i]);
                EXPECT_LE(rule.lowLimit, t) << rule.name << " seed " << seed << " tick " << i;
                EXPECT_GE(rule.highLimit, t) << rule.name << " seed " << seed << " tick " << i;
                EXPECT_LE(rule.bandLow, t) << rule.name << " seed " << seed << " tick " << i;
                EXPECT_GE(rule.bandHigh, t) << rule.name << " seed " << seed << " tick " << i;
                if (i > 0)
                {
                    // Starts at the second tick, as the first has none before it.
                    EXPECT_GE(rule.largestStep, std::fabs(t - Celsius(values[i - 1])))
                        << rule.name << " seed " << seed << " tick " << i;
                }
            }
        }
    }
}

// The program shows one decimal: the shown figure changes on at least three
// ticks in four and never stands still for more than eight ticks (4 s).
TEST(Readings, MoveVisiblyFromTickToTick)
{
    for (const wchar_t* seed : kSeeds)
    {
        Readings readings = ReadWithSeed(seed, kTicks);
        for (const ChannelRule& rule : kChannelRules)
        {
            const std::vector<USHORT>& values = readings.*rule.values;
            int changes = 0;
            int still = 0;
            int longestStill = 0;
            for (size_t i = 1; i < values.size(); ++i)
            {
                // Compares tenths of a degree, as shown: 24.26 and 24.34 both give 243 and count
                // as no change.
                long shown = std::lround(Celsius(values[i]) * 10);
                long before = std::lround(Celsius(values[i - 1]) * 10);
                if (shown != before)
                {
                    ++changes;
                    still = 0;
                }
                else
                {
                    // Counts the unchanged ticks in a row; a change sets it back to 0. Eight in a
                    // row pass, a ninth fails.
                    longestStill = std::max(longestStill, ++still);
                }
            }
            // Three quarters without a division: the 239 comparisons give 717 on the right, so 180
            // changes pass (720) and 179 fail (716).
            EXPECT_GE(changes * 4, (kTicks - 1) * 3)
                << rule.name << " seed " << seed << ": " << changes << " of " << kTicks - 1
                << " ticks change";
            EXPECT_GE(8, longestStill) << rule.name << " seed " << seed;
        }
    }
}

TEST(Readings, EachPairOfReadsIsOneTickInEitherOrder)
{
    Readings paired = ReadWithSeed(L"5", 6);
    {
        // The block unloads this simulator before the next one is loaded; otherwise the second
        // would go on from the ticks of the first.
        ActiveModule reversed({nullptr, L"5"});
        for (int i = 0; i < 6; ++i)
        {
            // Register 6 comes first here, the reverse of Ticks, yet each value must equal that of
            // the same tick in the paired run.
            EXPECT_EQ(paired.tamb[i], reversed.Read(6)) << "tick " << i;
            EXPECT_EQ(paired.tobj1[i], reversed.Read(7)) << "tick " << i;
        }
    }
    // Reading one register twice moves on to the next tick.
    ActiveModule single({nullptr, L"5"});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(paired.tobj1[i], single.Read(7)) << "tick " << i;
}

TEST(Readings, TicksGoOnAcrossModuleObjects)
{
    // Four ticks on one module object are the measure for two sessions of two ticks below, which
    // share one loaded DLL. The count of ticks thus has to belong to the DLL and not to the module
    // object.
    Readings straight = ReadWithSeed(L"9", 4);
    LoadedSimulator simulator({nullptr, L"9"});
    std::vector<USHORT> tobj1;
    for (int session = 0; session < 2; ++session)
    {
        InterfaceHolder<IModule> module;
        ASSERT_TRUE(MakeActivatedModule(simulator, module));
        for (int i = 0; i < 2; ++i)
        {
            USHORT raw = 0;
            ASSERT_EQ(S_OK, module->ReadRaw(7, &raw));
            tobj1.push_back(raw);
            // Completes the pair as Ticks does; the value itself is not compared.
            ASSERT_EQ(S_OK, module->ReadRaw(6, &raw));
        }
    }
    EXPECT_EQ(straight.tobj1, tobj1);
}

// Without a seed the simulator picks one and traces it; that seed then
// gives the same figures again.
TEST(Readings, AChosenSeedIsTracedAndRepeatsTheRun)
{
    Readings chosen;
    std::string seed;
    {
        // A null seed leaves the variable unset, which makes the simulator choose.
        ActiveModule module({nullptr, nullptr});
        chosen = module.Ticks(20);
        std::vector<std::string> lines = LinesStartingWith(module.Simulator().TraceLines(),
                                                           "dll seed ");
        ASSERT_EQ(1u, lines.size());
        const std::string suffix = " (random)";
        ASSERT_GT(lines[0].size(), suffix.size());
        ASSERT_EQ(suffix, lines[0].substr(lines[0].size() - suffix.size()));
        // "dll seed " has 9 characters, and so has the suffix. "dll seed 123 (random)" has 21, so
        // 21 - 9 - 9 = 3 characters from position 9 give "123".
        seed = lines[0].substr(9, lines[0].size() - 9 - suffix.size());
    }
    // The seed is plain digits, so widening character by character is exact.
    std::wstring wideSeed(seed.begin(), seed.end());
    Readings again = ReadWithSeed(wideSeed.c_str(), 20);
    EXPECT_EQ(chosen.tobj1, again.tobj1);
    EXPECT_EQ(chosen.tamb, again.tamb);
}

// A seed text and the trace's line for it: refused ones with their reason,
// and the largest one accepted.
struct SeedRow
{
    const wchar_t* seed;
    // The start of the expected line; the rest may be left out, as the row for "-1" does with the
    // explanation in brackets.
    const char* traced;
};

class SeedTextTest : public testing::TestWithParam<SeedRow>
{
};

TEST_P(SeedTextTest, IsTracedAndTheDeviceStillWorks)
{
    ActiveModule module({nullptr, GetParam().seed});
    // Each read expects S_OK, so this shows that a refused seed does not stop the device.
    module.Ticks(2);
    std::vector<std::string> lines = LinesStartingWith(module.Simulator().TraceLines(),
                                                       "dll seed ");
    ASSERT_EQ(1u, lines.size());
    // Position 0 means that the line starts with the expected text.
    EXPECT_EQ(0u, lines[0].find(GetParam().traced)) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SeedTextTest,
    testing::Values(
        SeedRow{L"12x", "dll seed error: \"12x\" is not a number (decimal, or hex after 0x)"},
        SeedRow{L"-1", "dll seed error: \"-1\" is not a number"},
        SeedRow{L"0x", "dll seed error: \"0x\" is not a number"},
        SeedRow{L"0x10000000000000000", "dll seed error: \"0x10000000000000000\" is out of range"},
        SeedRow{L"18446744073709551616",
                "dll seed error: \"18446744073709551616\" is out of range"},
        SeedRow{L"0xFFFFFFFFFFFFFFFF", "dll seed 18446744073709551615"}));

}  // namespace
