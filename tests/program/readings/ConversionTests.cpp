// Raw readings converted and shown: the value text and the bar position of
// both channels, through real ticks of the dialog, against the exact
// reference.
#include "ExactReading.h"
#include "ReadingsTest.h"

#include <chrono>
#include <cstdio>

namespace
{
// One raw value with what both channels must show for it. The values fit raw * 0.02 - 273.15 in
// single precision: 15000 gives 300 - 273.15, which lands just below 26.85.
struct KnownReading
{
    std::uint16_t nRaw;
    const char* pszCelsius;  // the exact single-precision value; null: not pinned
    // One decimal, rounded from the exact value: 26.8499... gives 26.8, the tie 26.25 goes up to
    // 26.3, and a small negative value keeps its sign as -0.0.
    const char* pszText;
    // The whole degrees with the fraction cut off towards zero, not the rounded text: 1037.54...
    // gives 1037, -273.14... gives -273 and -0.05 gives 0.
    int nBar;
};

// Readings whose exact values are known by hand; the double-precision and
// the single-precision computation would show 26.9 for the first.
const KnownReading knownReadings[] = {
    {15000, "26.84999847412109375", "26.8", 26},
    {14970, "26.25", "26.3", 26},
    {0, "-273.149993896484375", "-273.1", -273},
    {65535, "1037.5499267578125", "1037.5", 1037},
    {13655, "-0.0500000007450580596923828125", "-0.1", 0},
    {13657, nullptr, "-0.0", 0},
};

// Expected and actual rows share this format, so a difference between two rows can only come from
// the values.
std::string Row(std::uint16_t nRaw, const std::string& celsius, const std::string& text, int nBar)
{
    return Printf("raw %5u: %s -> \"%s\" at %d", nRaw, celsius.c_str(), text.c_str(), nBar);
}
}  // namespace

// The reference itself, on the values known by hand.
TEST(ExactReadingTest, GivesTheKnownValues)
{
    std::vector<std::string> expected, actual;
    for (const KnownReading& known : knownReadings)
    {
        const ExactReading reading = ExactReadingOf(known.nRaw);
        // Where no exact value is pinned, as for 13657, the reference's own is put on both sides,
        // so that row checks only the text and the bar.
        const std::string celsius = known.pszCelsius ? known.pszCelsius : reading.celsius;
        expected.push_back(Row(known.nRaw, celsius, known.pszText, known.nBar));
        actual.push_back(Row(known.nRaw, reading.celsius, reading.text, reading.barPosition));
    }
    EXPECT_SEQUENCE(expected, actual);
    // Compared for equality without a tolerance: the literals are exactly the single-precision
    // values, so a result one step away fails.
    EXPECT_EQ(ExactReadingOf(15000).value, 26.84999847412109375f);
    EXPECT_EQ(ExactReadingOf(0).value, -273.149993896484375f);
}

// The known readings through real ticks; limits wide enough that each is in
// range and each bar position lies inside the bar's range.
TEST_F(ReadingsTest, KnownReadingsShowTheirTextAndBarPosition)
{
    SetLimits(-300.0f, 1100.0f, -300.0f, 1100.0f);
    // Filled by the step below, which runs inside RunDialog, so they can be compared only after it
    // has returned.
    std::vector<std::string> expected, actual;
    UiScript script;
    Connect(script);
    Start(script).Do(
        "tick once per reading",
        [&]
        {
            for (const KnownReading& known : knownReadings)
            {
                // Register 7 feeds Tobj1 and register 6 feeds Tamb. Both get the same raw value
                // here, so one table row serves both channels.
                fake.script.steadyRaw = {{7, known.nRaw}, {6, known.nRaw}};
                // Taken before the tick, so that LogSince returns this tick's calls and none from
                // connecting, starting or earlier readings.
                const size_t nMark = Mark();
                Tick();
                const std::string text = Printf("\"%s\"", known.pszText);
                // Must have the form that Shown returns, the quoted text and then the bar
                // position, because the rows are compared as strings.
                expected.push_back(Printf("raw %u: Tobj1 %s at %d, Tamb %s at %d", known.nRaw,
                                          text.c_str(), known.nBar, text.c_str(), known.nBar));
                actual.push_back(Printf("raw %u: Tobj1 %s, Tamb %s", known.nRaw,
                                        Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR).c_str(),
                                        Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR).c_str()));
                // The controls show only the end state; comparing the logged calls as well catches
                // an extra, missing or misplaced call that leaves the same picture.
                const std::vector<std::string> calls = expected::Tick(1, known.nBar, text,
                                                                      known.nBar, text);
                EXPECT_SEQUENCE(calls, LogSince(nMark)) << "raw " << known.nRaw;
            }
        });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// A spread of raw values (every 257th, both ends included) through real
// ticks and the real controls, read back from the controls.
TEST_F(ReadingsTest, SpreadRawValuesShowTheirExactTextAndBarPosition)
{
    SetLimits(-300.0f, 1100.0f, -300.0f, 1100.0f);
    std::vector<std::string> mismatches;
    UiScript script;
    Connect(script);
    Start(script).Do(
        "tick once per raw value",
        [&]
        {
            // The results are read back from the controls here, so the display calls need not fill
            // the log.
            recorder.recordDisplay = false;
            // 65535 is 255 * 257, so the loop takes 256 values and ends exactly on the last one.
            // The counter is wider than 16 bits and can step past 65535, which ends the loop.
            for (unsigned nRaw = 0; nRaw <= 65535; nRaw += 257)
            {
                // The mirrored value, for example 65278 for 257. The sum is odd, so the two
                // channels never hold the same raw value, and a mix-up of the registers would
                // show.
                const unsigned nTambRaw = 65535 - nRaw;
                fake.script.steadyRaw = {{7, static_cast<USHORT>(nRaw)},
                                         {6, static_cast<USHORT>(nTambRaw)}};
                Tick();
                const ExactReading tobj = ExactReadingOf(static_cast<std::uint16_t>(nRaw));
                const ExactReading tamb = ExactReadingOf(static_cast<std::uint16_t>(nTambRaw));
                const std::string expected = Printf("Tobj1 \"%s\" at %d, Tamb \"%s\" at %d",
                                                    tobj.text.c_str(), tobj.barPosition,
                                                    tamb.text.c_str(), tamb.barPosition);
                const std::string shown = "Tobj1 " + Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR) +
                                          ", Tamb " + Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR);
                // Only differences are kept, so a failure lists the wrong readings and not all
                // 256.
                if (shown != expected)
                    mismatches.push_back(Printf("raw %u/%u: shown %s, expected %s", nRaw, nTambRaw,
                                                shown.c_str(), expected.c_str()));
            }
            recorder.recordDisplay = true;
        });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(std::vector<std::string>{}, mismatches);
}

// Every raw value, Tobj1 counting up and Tamb down, through real ticks of
// the dialog. What the program sends to the value fields and bars is taken
// at its calls and kept from the controls, whose redrawing would make this
// take minutes; the controls themselves are covered above.
TEST_F(ReadingsTest, EveryRawValueSendsItsExactTextAndBarPosition)
{
    SetLimits(-300.0f, 1100.0f, -300.0f, 1100.0f);
    // Worked out once before the dialog runs: each entry is needed twice, once for Tobj1 and once
    // for Tamb, and the time it takes stays out of the figure for the ticks.
    std::vector<ExactReading> exact(65536);
    const auto referenceStart = std::chrono::steady_clock::now();
    for (unsigned nRaw = 0; nRaw <= 65535; ++nRaw)
        exact[nRaw] = ExactReadingOf(static_cast<std::uint16_t>(nRaw));
    const auto referenceEnd = std::chrono::steady_clock::now();

    std::vector<std::string> mismatches;
    // Counts every mismatch, while the list above stops at 20 entries; a fault common to all
    // values would otherwise fill it with 131072 lines.
    int nMismatches = 0;
    std::chrono::steady_clock::duration ticksTook{};
    // Compares what one channel was sent in the last tick with the reference. nRaw is that
    // channel's own raw value, so the Tamb call passes the mirrored one.
    auto check = [&](const char* pszChannel, unsigned nRaw, int nValueId, int nBarId)
    {
        // Looked up with find, since operator[] would add an entry for a control that was sent
        // nothing and upset the size test below.
        const auto text = recorder.sentTexts.find(nValueId);
        const auto position = recorder.sentPositions.find(nBarId);
        const std::string sentText = text == recorder.sentTexts.end() ? "nothing"
                                                                      : "\"" + text->second + "\"";
        const std::string sentPosition = position == recorder.sentPositions.end()
                                             ? "nothing"
                                             : Printf("%d", position->second);
        const std::string expectedText = "\"" + exact[nRaw].text + "\"";
        const std::string expectedPosition = Printf("%d", exact[nRaw].barPosition);
        // The sizes make sure that the tick wrote to two text fields and two bars and to no other
        // control. A second write to the same control goes unseen, as the last value replaces the
        // earlier one.
        if (sentText == expectedText && sentPosition == expectedPosition &&
            recorder.sentTexts.size() == 2 && recorder.sentPositions.size() == 2)
            return;
        if (++nMismatches <= 20)
            mismatches.push_back(Printf("%s raw %u (%s): sent %s at %s, expected %s at %s",
                                        pszChannel, nRaw, exact[nRaw].celsius.c_str(),
                                        sentText.c_str(), sentPosition.c_str(),
                                        expectedText.c_str(), expectedPosition.c_str()));
    };
    UiScript script;
    Connect(script);
    Start(script).Do("tick once per raw value",
                     [&]
                     {
                         recorder.recordDisplay = false;
                         // From here the recorder answers the display calls itself and the
                         // controls keep their old contents, so Shown would be of no use in this
                         // loop.
                         recorder.passDisplayOn = false;
                         const auto start = std::chrono::steady_clock::now();
                         for (unsigned nRaw = 0; nRaw <= 65535; ++nRaw)
                         {
                             const unsigned nTambRaw = 65535 - nRaw;
                             fake.script.steadyRaw = {{7, static_cast<USHORT>(nRaw)},
                                                      {6, static_cast<USHORT>(nTambRaw)}};
                             // Without this, a tick that sends nothing would be judged by the
                             // values of the tick before it.
                             recorder.ForgetSent();
                             Tick();
                             check("Tobj1", nRaw, IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR);
                             check("Tamb", nTambRaw, IDC_TAMB_VALUE, IDC_TAMB_BAR);
                             // True at 4095, 8191 and so on up to 65535, so the log is cleared 16
                             // times and holds about 8192 ReadRaw entries at most from these
                             // ticks.
                             if (nRaw % 4096 == 4095)
                                 CallLog::Get().Clear();  // two ReadRaw entries a tick add up
                         }
                         ticksTook = std::chrono::steady_clock::now() - start;
                         // Both switches are put back before the Close step, so that what the
                         // dialog does on its way out is shown and logged as usual.
                         recorder.passDisplayOn = true;
                         recorder.recordDisplay = true;
                     });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // Checked apart from the list, because the list alone would not tell 20 mismatches from
    // thousands.
    EXPECT_EQ(nMismatches, 0);
    EXPECT_SEQUENCE(std::vector<std::string>{}, mismatches);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::printf(
        "[ figures  ] exact reference for 65536 raw values: %lld ms; 65536 ticks, both "
        "channels checked: %lld ms\n",
        static_cast<long long>(duration_cast<milliseconds>(referenceEnd - referenceStart).count()),
        static_cast<long long>(duration_cast<milliseconds>(ticksTook).count()));
}
