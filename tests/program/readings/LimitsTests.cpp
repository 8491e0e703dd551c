// The four limits: where they are read from, their labels and bar ends, and
// the range test of the readings against them.
#include "ExactReading.h"
#include "ReadingsTest.h"

#include "ExpectedCalls.h"

#include <limits>

namespace
{
// Every ordered comparison with a NaN is false. The table of ReadingsAtAndPastTheLimits expects
// such a limit to rule nothing out: raw 65535 with both limits NaN is still shown, as "1037.5".
const float kNaN = std::numeric_limits<float>::quiet_NaN();
}  // namespace

// Lower limit of Tobj1 is value 2 and its upper limit value 1; Tamb's are 20
// and 21. Each goes to its own label and bar end.
TEST_F(ReadingsTest, StartReadsEachLimitIntoItsOwnLabelAndBarEnd)
{
    // The order is Tobj1 lower, Tobj1 upper, Tamb lower, Tamb upper, as the checks of the four
    // members at the end show. Four different magnitudes make a swapped pair visible in the
    // labels, the bars and the members.
    SetLimits(-11.0f, 111.0f, -22.0f, 222.0f);
    // This one scanned byte comes back as the "0x5A" at the end of the expected start calls.
    fake.script.scanBytes = std::string("\x5A", 1);
    size_t nMark = 0;
    UiScript script;
    // The steps run inside RunDialog, so the mark is taken once the connection stands, and the
    // calls made by connecting stay out of the comparison.
    Connect(script).Do("mark", [&] { nMark = Mark(); });
    Start(script).Do("check",
                     [&]
                     {
                         // The upper limit 111 becomes 111.5 with the added half: rounded away
                         // from zero the label is 112, truncated the bar end is 111. The lower
                         // limit -11 has no fraction, so label and bar agree.
                         EXPECT_EQ("labels \"-11\" \"112\", bar -11..111",
                                   LimitsShown(IDC_TOBJ1_MIN, IDC_TOBJ1_MAX, IDC_TOBJ1_BAR));
                         EXPECT_EQ("labels \"-22\" \"223\", bar -22..222",
                                   LimitsShown(IDC_TAMB_MIN, IDC_TAMB_MAX, IDC_TAMB_BAR));
                         EXPECT_EQ(dlg.m_nTimer, 1u);
                     });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    const std::vector<std::string> expected = expected::SuccessfulStart(
        1, {"-11", "112", "-22", "223", -11, 111, -22, 222}, "0x5A");
    EXPECT_SEQUENCE(expected, LogSince(nMark));
    // The members hold the limits as they were read, without the half that the upper labels and
    // bar ends get: 111, not 111.5.
    EXPECT_EQ(dlg.m_fTobjMin, -11.0f);
    EXPECT_EQ(dlg.m_fTobjMax, 111.0f);
    EXPECT_EQ(dlg.m_fTambMin, -22.0f);
    EXPECT_EQ(dlg.m_fTambMax, 222.0f);
}

// An upper limit shows as the limit plus one half with ties away from zero,
// and ends its bar at that sum truncated; a lower limit shows rounded the
// same way and starts its bar truncated. The same limits on both channels.
TEST_F(ReadingsTest, LimitLabelsAndBarEnds)
{
    // Worked sums for the upper limits: 49.6 gives 50.1, so label and bar end are both 50; -10
    // gives -9.5, so the label is -10 but the bar ends at -9; 0 gives 0.5, so the label is 1 and
    // the bar end 0. The lower limit -20.5 gets no half: label -21, bar start -20.
    const struct
    {
        const char* pszCase;
        float fLower;
        float fUpper;
        const char* pszShown;
    } cases[] = {
        {"upper 50", -50.0f, 50.0f, "labels \"-50\" \"51\", bar -50..50"},
        {"upper 49.6", -50.0f, 49.6f, "labels \"-50\" \"50\", bar -50..50"},
        {"upper -10", -50.0f, -10.0f, "labels \"-50\" \"-10\", bar -50..-9"},
        {"upper 0", -50.0f, 0.0f, "labels \"-50\" \"1\", bar -50..0"},
        {"lower -20.5", -20.5f, 50.0f, "labels \"-21\" \"51\", bar -20..50"},
        {"lower 20.5", 20.5f, 50.0f, "labels \"21\" \"51\", bar 20..50"},
    };
    std::vector<std::string> expected, actual;
    UiScript script;
    Connect(script);
    // The loop merely queues steps; they run later, in RunDialog. Capturing limitCase by reference
    // holds up because it refers to an element of the array, which outlives the loop.
    for (const auto& limitCase : cases)
    {
        script.Do(
            std::string("limits for ") + limitCase.pszCase, [&]
            { SetLimits(limitCase.fLower, limitCase.fUpper, limitCase.fLower, limitCase.fUpper); });
        // Limits are read at Start, so each case needs its own Start after its limits are set.
        Start(script).Do(std::string("read ") + limitCase.pszCase,
                         [&]
                         {
                             expected.push_back(Printf("%s: Tobj1 %s; Tamb %s", limitCase.pszCase,
                                                       limitCase.pszShown, limitCase.pszShown));
                             actual.push_back(Printf(
                                 "%s: Tobj1 %s; Tamb %s", limitCase.pszCase,
                                 LimitsShown(IDC_TOBJ1_MIN, IDC_TOBJ1_MAX, IDC_TOBJ1_BAR).c_str(),
                                 LimitsShown(IDC_TAMB_MIN, IDC_TAMB_MAX, IDC_TAMB_BAR).c_str()));
                             // The same button starts and stops polling, so this click ends the
                             // case's polling.
                             ClickButton(dlg.m_hWnd, IDC_START);
                         });
        // Going on before the caption is back at "&Start" would make the next case's press of this
        // button a stop instead of a start.
        script.Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; });
    }
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// The range test at the limits themselves, just past them, and with a limit
// that is not a number, on both channels at once. What one tick sends.
TEST_F(ReadingsTest, ReadingsAtAndPastTheLimits)
{
    // Taking the limit from the exact reference makes it the very float that raw 15000 converts
    // to, so the equal case tests equality and not a near miss. One raw count is about 0.02
    // degrees, so 14999 already lies below it.
    const float fAt15000 = ExactReadingOf(15000).value;  // 26.84999847412109375
    const float fAt14970 = ExactReadingOf(14970).value;  // 26.25
    const struct
    {
        const char* pszCase;
        USHORT nRaw;
        float fLower;
        float fUpper;
        const char* pszText;
        // For a reading out of range this is the lower limit truncated: 26.85 gives 26 and -10
        // gives -10. Where that limit is NaN, 0 is expected.
        int nPosition;  // as sent, whatever the bar's range
    } cases[] = {
        {"equal to the lower limit", 15000, fAt15000, 50.0f, "26.8", 26},
        {"one count below the lower limit", 14999, fAt15000, 50.0f, "---", 26},
        {"equal to the upper limit", 14970, 0.0f, fAt14970, "26.3", 26},
        {"one count above the upper limit", 14971, 0.0f, fAt14970, "---", 0},
        {"highest reading, upper limit NaN", 65535, 0.0f, kNaN, "1037.5", 1037},
        {"below the lower limit, upper limit NaN", 0, -10.0f, kNaN, "---", -10},
        {"lowest reading, lower limit NaN", 0, kNaN, 50.0f, "-273.1", -273},
        {"above the upper limit, lower limit NaN", 65535, kNaN, 50.0f, "---", 0},
        {"both limits NaN", 65535, kNaN, kNaN, "1037.5", 1037},
    };
    std::vector<std::string> expected, actual;
    UiScript script;
    Connect(script);
    for (const auto& rangeCase : cases)
    {
        script.Do(std::string("limits for ") + rangeCase.pszCase,
                  [&]
                  {
                      SetLimits(rangeCase.fLower, rangeCase.fUpper, rangeCase.fLower,
                                rangeCase.fUpper);
                      // Register 7 feeds Tobj1 and register 6 Tamb; the same raw value in both
                      // puts the two channels in the same case.
                      fake.script.steadyRaw = {{7, rangeCase.nRaw}, {6, rangeCase.nRaw}};
                  });
        Start(script).Do(std::string("tick ") + rangeCase.pszCase,
                         [&]
                         {
                             const size_t nMark = Mark();
                             Tick();
                             expected.push_back(std::string(rangeCase.pszCase) + ":");
                             // The closing parenthesis belongs to the logged call; the format
                             // below that uses this text leaves it out.
                             const std::string text = Printf("\"%s\")", rangeCase.pszText);
                             // The order matters, since the lists are compared in sequence: Tobj1
                             // is sent before Tamb, and within a channel the bar before the text.
                             for (const char* pszChannel : {"TOBJ1", "TAMB"})
                             {
                                 expected.push_back(Printf("  PBM_SETPOS(IDC_%s_BAR, %d)",
                                                           pszChannel, rangeCase.nPosition));
                                 expected.push_back(Printf("  SetDlgItemText(IDC_%s_VALUE, %s",
                                                           pszChannel, text.c_str()));
                             }
                             actual.push_back(std::string(rangeCase.pszCase) + ":");
                             for (const std::string& entry : LogSince(nMark))
                             {
                                 // Searching backwards from position 0 can match nowhere but at
                                 // the start, so this is a prefix test. It drops the reads and
                                 // leaves what the tick sends to the display.
                                 if (entry.rfind("Module1.ReadRaw", 0) != 0)
                                     actual.push_back("  " + entry);
                             }
                             ClickButton(dlg.m_hWnd, IDC_START);
                         });
        script.Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; });
    }
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// A reading outside a channel's limits empties that channel's bar at its
// own lower limit, whatever the other channel's limits are.
TEST_F(ReadingsTest, OutOfRangeReadingPutsTheBarAtItsOwnLowerLimit)
{
    // The two ranges do not overlap and their lower limits differ, so a bar put at the other
    // channel's limit would show.
    SetLimits(-40.0f, -20.0f, 0.0f, 50.0f);
    // 12157 * 0.02 - 273.15 is -30.01, inside -40..-20.
    const ExactReading tobj = ExactReadingOf(12157);  // about -30
    std::vector<std::string> shown, calls;
    UiScript script;
    Connect(script);
    Start(script).Do("in range, then out of range",
                     [&]
                     {
                         fake.script.steadyRaw = {{7, 12157}, {6, 14970}};
                         Tick();
                         shown.push_back("Tobj1 " + Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR) +
                                         ", Tamb " + Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR));
                         // One channel leaves its range at each end: raw 0 is about -273.15, below
                         // -40, and raw 65535 about 1037.55, above 50. Both bars must still go to
                         // the lower limit, not to the nearer end.
                         fake.script.steadyRaw = {{7, 0}, {6, 65535}};
                         // Marked after the first tick, so that the compared calls are those of
                         // the out-of-range tick alone.
                         const size_t nMark = Mark();
                         Tick();
                         calls = LogSince(nMark);
                         shown.push_back("Tobj1 " + Shown(IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR) +
                                         ", Tamb " + Shown(IDC_TAMB_VALUE, IDC_TAMB_BAR));
                     });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    const std::vector<std::string> expectedShown = {
        Printf("Tobj1 \"%s\" at %d, Tamb \"26.3\" at 26", tobj.text.c_str(), tobj.barPosition),
        "Tobj1 \"---\" at -40, Tamb \"---\" at 0",
    };
    EXPECT_SEQUENCE(expectedShown, shown);
    const std::vector<std::string> expected = expected::Tick(1, -40, "\"---\"", 0, "\"---\"");
    EXPECT_SEQUENCE(expected, calls);
}
