// How long each call took, in the report: every call's duration in its line
// and in the JSON, and a warning with a note in the summary when any call,
// or a tick's reads together, is slower than the program's polling period,
// which leaves the exit status as it was. And what exit status 11 says
// about a GetName that fails: the program connects all the same.
#include <gtest/gtest.h>

#include "CheckProcess.h"
#include "ReportJson.h"

#include <algorithm>
#include <regex>

namespace
{
// Gives each run the same seed, so two runs built with this differ only in the faults string,
// which is handed on unchanged.
Environment SimulatorEnvironment(const std::string& faults)
{
    return {
        {"DUVANTEL_SIM_SEED", "7"}, {"DUVANTEL_SIM_FAULTS", faults}, {"DUVANTEL_SIM_TRACE", ""}};
}

// The expected counts and the "tick 1" labels in this file hold for one tick only; a second tick
// would add further read lines to the 22 calls counted below.
constexpr char kOneTick[] = "--reads 1 --interval 0";

// Keeps the lines in the order of the output, which the warning test relies on when it pairs
// warnings with expected calls by index.
std::vector<std::string> LinesStartingWith(const CheckRun& run, const std::string& start)
{
    std::vector<std::string> found;
    for (const std::string& line : run.Lines())
    {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (line.rfind(start, 0) == 0)
            found.push_back(line);
    }
    return found;
}

// The duration a call's line gives, or -1.
long DurationOf(const std::string& line)
{
    // The search for the duration begins at the result mark, so nothing in the call's own text can
    // be taken for it. A line with " -> 0x" and, later, " (312 ms)" gives 312.
    const size_t nResult = line.find(" -> 0x");
    if (nResult == std::string::npos)
        return -1;
    // The match holds iterators into this string, so it must be a named variable that lives until
    // match[1] has been read.
    const std::string afterResult = line.substr(nResult);
    std::smatch match;
    static const std::regex duration(R"( \((\d+) ms\))");
    if (!std::regex_search(afterResult, match, duration))
        return -1;
    // The pattern guarantees at least one digit, so the conversion has a number to read.
    return std::stol(match[1]);
}

// One row of the parameterised test. The entries of warned must stand in the order the report
// prints its warnings, because they are compared one by one.
struct SlowCase
{
    const char* pszFaults;
    // The calls that must be warned about, as their lines begin after the
    // stage; none: no warning at all.
    std::vector<std::string> warned;
    // The one the summary names; null: either of two as slow.
    const char* pszSlowest = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SlowCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SlowCase& row, std::ostream* pOut)
{
    *pOut << "faults \"" << row.pszFaults << "\"";
}

class SlowCall : public ::testing::TestWithParam<SlowCase>
{
};
}  // namespace

TEST(CallDurations, EveryCallLineAndEveryJsonCallStepGivesItsDuration)
{
    const CheckRun run = RunCheck(kOneTick, SimulatorEnvironment("slow=Open:300"));
    EXPECT_EQ(run.nExitStatus, 0u) << run.output;
    size_t nCalls = 0;
    for (const std::string& line : run.Lines())
    {
        // A line that begins with FAILED or PASSED is left out even if it quotes a result, so that
        // the summary is not counted as a call.
        if (line.find(" -> 0x") == std::string::npos || line.rfind("FAILED", 0) == 0 ||
            line.rfind("PASSED", 0) == 0)
            continue;
        ++nCalls;
        EXPECT_GE(DurationOf(line), 0) << "no duration in: " << line;
    }
    // Two loads of the registration, CoInitializeEx, Connect's six,
    // Start's seven, two reads, Halt, Close, the runtime's two.
    EXPECT_EQ(nCalls, 22u) << run.output;
    // The padding between the columns is part of the prefix. If no line matches, at(0) throws and
    // the test fails there instead of reading a missing element.
    const long nOpenMs = DurationOf(LinesStartingWith(run, "ok   connection   Open(0)").at(0));
    EXPECT_GE(nOpenMs, 300) << run.output;
    // The upper bound is loose enough for a busy machine, yet catches a wrong unit: 300 ms given
    // in microseconds would read 300000.
    EXPECT_LT(nOpenMs, 5000) << run.output;

    // This run has no fault, since the check at the end wants an empty list of warnings.
    const CheckRun json = RunCheck(std::string(kOneTick) + " --json", SimulatorEnvironment(""));
    std::string error;
    const ReportJson report = ParsedReport(json.output, error);
    ASSERT_FALSE(report.is_discarded()) << "not one JSON document: " << error << "\n"
                                        << json.output;
    size_t nTimed = 0;
    for (const ReportJson& step : report["steps"])
    {
        // Only steps with an hresult are calls; they must come to the same 22 as the call lines of
        // the text report.
        if (!step.contains("hresult"))
            continue;
        ++nTimed;
        // The key is tested first because indexing a constant JSON object with a missing key is
        // undefined. A negative number, a fraction or a string fails the type test.
        EXPECT_TRUE(step.contains("durationMs") && step["durationMs"].is_number_unsigned())
            << step.dump();
    }
    EXPECT_EQ(nTimed, 22u) << json.output;
    EXPECT_TRUE(report["warnings"].is_array() && report["warnings"].empty()) << json.output;
}

TEST_P(SlowCall, IsWarnedAboutWithWhatTheProgramDoesAndTheStatusStays)
{
    const SlowCase& row = GetParam();
    const CheckRun run = RunCheck(kOneTick, SimulatorEnvironment(row.pszFaults));
    EXPECT_EQ(run.nExitStatus, 0u) << run.output;
    const std::vector<std::string> warnings = LinesStartingWith(run, "WARN ");
    // The loop indexes row.warned with the positions of warnings, so unequal sizes must end the
    // test here. For a row that expects none, this is the check that no warning was printed.
    ASSERT_EQ(warnings.size(), row.warned.size()) << run.output;
    for (size_t i = 0; i < warnings.size(); ++i)
    {
        const size_t nCall = warnings[i].find(row.warned[i]);
        EXPECT_NE(nCall, std::string::npos) << warnings[i] << "\nexpected: " << row.warned[i];
        // The search starts at the call's name, so " took " must come after it. If the name was
        // not found, nCall is npos and this check fails as well.
        EXPECT_NE(warnings[i].find(" took ", nCall), std::string::npos) << warnings[i];
        EXPECT_NE(warnings[i].find("ms, longer than the program's 500 ms polling period: "),
                  std::string::npos)
            << warnings[i];
    }
    const std::string summary = run.Summary();
    EXPECT_EQ(
        summary.rfind(
            "PASSED: every step; the component answers DuvantelExample's calls, made once each in its order, as it needs",
            0),
        0u)
        << summary;
    // The checks below read row.warned[0], so a row without warnings has to leave here.
    if (row.warned.empty())
    {
        EXPECT_EQ(summary.find("note"), std::string::npos) << summary;
        return;
    }
    // A slow tick is counted as a tick and not as a call: "tick 1's reads together" gives "1 tick
    // was slow", while the four GetConfigValue calls give "4 calls were slow".
    const bool bTick = row.warned[0].rfind("tick", 0) == 0;
    const std::string count = bTick ? std::string("1 tick was slow")
                              : row.warned.size() == 1
                                  ? std::string("1 call was slow")
                                  : std::to_string(row.warned.size()) + " calls were slow";
    // With Scan at 600 and Activate at 1200 the note must begin "2 calls were slow (Activate()
    // took ". Where pszSlowest is null, the text is checked only up to the opening parenthesis.
    const std::string slowest = row.pszSlowest ? std::string(row.pszSlowest) + " took " : "";
    EXPECT_NE(summary.find("; note: " + count + " (" + slowest), std::string::npos) << summary;
    // Slow reads recur with the ticks, so their consequence is worded differently from that of the
    // other calls. The first expected warning decides which wording is looked for.
    EXPECT_NE(summary.find(row.warned[0].find("ReadRaw") == 0 || bTick
                               ? "it answers clicks only between ticks (exit status 0)"
                               : "clicks are answered only once it has returned (exit status 0)"),
              std::string::npos)
        << summary;
}

// A fault that names a method without arguments slows each of its calls, hence two warnings for
// ReadRaw and four for GetConfigValue. ReadRaw at 600 expects no third warning for the tick,
// though its reads take 1200 ms together; at 300 they make 600, over the 500 ms period, and at 200
// only 400.
const SlowCase kSlowCases[] = {
    {"slow=ReadRaw:600", {"ReadRaw(7, &raw) tick 1", "ReadRaw(6, &raw) tick 1"}, nullptr},
    {"slow=Scan:600", {"Scan(&found, 2, &targets)"}, "Scan(&found, 2, &targets)"},
    {"slow=Activate:600", {"Activate()"}, "Activate()"},
    {"slow=Scan:600; slow=Activate:1200",
     {"Scan(&found, 2, &targets)", "Activate()"},
     "Activate()"},
    {"slow=Open:600", {"Open(0)"}, "Open(0)"},
    {"slow=Configure:600", {"Configure(10000)"}, "Configure(10000)"},
    {"slow=GetDevice:600", {"GetDevice(&device)"}, "GetDevice(&device)"},
    {"slow=GetName:600", {"GetName(&name)"}, "GetName(&name)"},
    {"slow=SelectTarget:600", {"SelectTarget(0x"}, nullptr},
    {"slow=GetConfigValue:600",
     {"GetConfigValue(2, &value)", "GetConfigValue(1, &value)", "GetConfigValue(20, &value)",
      "GetConfigValue(21, &value)"},
     nullptr},
    {"slow=Halt:600", {"Halt(0)"}, "Halt(0)"},
    // Neither read alone, but the tick's two together.
    {"slow=ReadRaw:300", {"tick 1's reads together"}, "tick 1's reads together"},
    // Within the period, even together: the program keeps its pace.
    {"slow=ReadRaw:200", {}},
};

// The instances are numbered by their row, so a row inserted in the middle renames the tests after
// it.
INSTANTIATE_TEST_SUITE_P(Faults, SlowCall, ::testing::ValuesIn(kSlowCases));

// A warning as a script reads it: the step, its stage, the duration, the
// period and the warning line's text.
void ExpectWarning(const ReportJson& report, const std::string& stage, const std::string& step,
                   unsigned nAtLeastMs, const std::string& textStart,
                   const std::string& consequence)
{
    const ReportJson* pWarning = FindEntry(report["warnings"], "step", step);
    // A fatal assertion returns from this helper only, protecting the dereference below; the
    // calling test goes on with its next check.
    ASSERT_NE(pWarning, nullptr) << "no warning for " << step << " in:\n" << report.dump(2);
    const ReportJson& warning = *pWarning;
    EXPECT_EQ(warning["stage"], stage);
    EXPECT_GE(warning["durationMs"].get<unsigned>(), nAtLeastMs);
    EXPECT_EQ(warning["pollPeriodMs"], 500);
    const std::string text = warning["warning"].get<std::string>();
    EXPECT_EQ(text.rfind(textStart + " took ", 0), 0u) << text;
    EXPECT_NE(text.find("ms, longer than the program's 500 ms polling period: " + consequence),
              std::string::npos)
        << text;
}

TEST(SlowCallJson, NamesTheSlowCallAndTheSlowTickWithTheirDurations)
{
    // Halt is slow by itself, while each read stays under 500 ms and only the two together, about
    // 600 ms, exceed it. One report thus holds both kinds of warning.
    const CheckRun run = RunCheck(std::string(kOneTick) + " --json",
                                  SimulatorEnvironment("slow=Halt:600; slow=ReadRaw:300"));
    EXPECT_EQ(run.nExitStatus, 0u) << run.output;
    std::string error;
    const ReportJson report = ParsedReport(run.output, error);
    ASSERT_FALSE(report.is_discarded()) << "not one JSON document: " << error << "\n" << run.output;
    // The step is "tick 1" but the text begins "tick 1's reads together", so the two are passed
    // separately. 501 is the smallest whole number of milliseconds longer than the period.
    ExpectWarning(report, "readings", "tick 1", 501, "tick 1's reads together",
                  "the program's ticks then follow one another at once");
    ExpectWarning(report, "shutdown", "Halt(0)", 600, "Halt(0)",
                  "the program's Disconnect and its exit then answer no click");
}

TEST(CallDurations, JsonListsTheSlowCallsWithTheirDurations)
{
    const CheckRun run = RunCheck(std::string(kOneTick) + " --json",
                                  SimulatorEnvironment("slow=ReadRaw:600"));
    EXPECT_EQ(run.nExitStatus, 0u) << run.output;
    std::string error;
    const ReportJson report = ParsedReport(run.output, error);
    ASSERT_FALSE(report.is_discarded()) << "not one JSON document: " << error << "\n" << run.output;
    // A slow call leaves the verdict as it was: passed stays true beside the warnings.
    EXPECT_EQ(report["passed"], true) << run.output;
    ExpectWarning(report, "readings", "ReadRaw(7, &raw) tick 1", 600, "ReadRaw(7, &raw) tick 1",
                  "the program's ticks then follow one another at once");
}

TEST(ExitStatus11, GetNameFailingConnectsAndTheUsageSaysSo)
{
    const CheckRun run = RunCheck(kOneTick, SimulatorEnvironment("fail=GetName"));
    EXPECT_EQ(run.nExitStatus, 11u) << run.output;
    // The closing quotation mark directly after "Connected to " is part of the check: no name may
    // stand between them.
    EXPECT_NE(
        run.Summary().find("the program connects, and its status line shows \"Connected to \""),
        std::string::npos)
        << run.Summary();
    // Limits and readings run: the program goes on from a connection.
    EXPECT_FALSE(LinesStartingWith(run, "ok   readings     ReadRaw(6, &raw) tick 1").empty())
        << run.output;

    const CheckRun help = RunCheck("--help", {});
    // The text is matched with its indentation and line breaks, so rewording or rewrapping this
    // entry of the usage means changing it here too.
    const char* pszEleven =
        "  11  connection: one of the Connect sequence's steps. CoInitializeEx\n"
        "      fails (the program shows \"Application cannot initialize COM\");\n"
        "      creating the module, Open, Configure, GetDevice or the identity\n"
        "      query fails or gives no object (Connect shows \"Cannot connect to\n"
        "      device\"); GetName fails or gives no name (Connect succeeds, and\n"
        "      the status line shows \"Connected to \" without a name); or a\n"
        "      reference is left after the identity's last release (a leak)\n";
    std::string helpText = help.output;
    // Output in Windows text mode ends its lines with a carriage return and a line feed, while the
    // expected text has line feeds only; without this step the multi-line search would fail.
    helpText.erase(std::remove(helpText.begin(), helpText.end(), '\r'), helpText.end());
    EXPECT_NE(helpText.find(pszEleven), std::string::npos) << help.output;
}
