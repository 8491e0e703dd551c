// The check against the simulator, healthy and under each of its faults:
// the exit status of the failing step's stage, and the summary naming that
// step.
#include <gtest/gtest.h>

#include "CheckProcess.h"
#include "ReportJson.h"

namespace
{
// One row of the fault table: what the simulator is told to do, and what the check must then
// report. The first three fields are set in each row, while the extra line may be null.
struct FaultCase
{
    // The value of DUVANTEL_SIM_FAULTS. A row can join several settings with a semicolon, as in
    // "tobj1min=-20.5; tobj1max=59.6".
    const char* pszFaults;
    // 0 when the check passes, else the number of the failing stage: in this table 11 is
    // connection, 12 limits, 13 readings and 14 shutdown.
    DWORD nExitStatus;
    // The summary's start: "FAILED at <stage>, <step>", or "PASSED".
    const char* pszSummary;
    // A line the output must also hold, or null.
    const char* pszAlsoShown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase. Without it a failed case would be printed as the raw bytes of the struct, not as its
// fault text.
void PrintTo(const FaultCase& row, std::ostream* pOut)
{
    *pOut << "faults \"" << row.pszFaults << "\"";
}

// Two ticks are the least that the table allows. Each tick reads register 7 and then 6, so
// "fail=ReadRaw@3" strikes the first read of tick 2; with one tick the third read would never come
// and the row would fail.
constexpr char kQuick[] = "--reads 2 --interval 0";

// The seed is the same for each run, so that two rows differ in their fault text alone.
Environment SimulatorEnvironment(const std::string& faults)
{
    return {
        {"DUVANTEL_SIM_SEED", "7"}, {"DUVANTEL_SIM_FAULTS", faults}, {"DUVANTEL_SIM_TRACE", ""}};
}

// Has no set-up of its own: each case starts the check as a new process, but the simulator must
// already be registered when the tests begin.
class CheckUnderFault : public ::testing::TestWithParam<FaultCase>
{
};

// The three results are tested with EXPECT, not ASSERT, so that one run reports a wrong status, a
// wrong summary and a missing line together.
TEST_P(CheckUnderFault, ExitsWithTheStageStatusAndNamesTheFailingStep)
{
    const FaultCase& row = GetParam();
    const CheckRun run = RunCheck(kQuick, SimulatorEnvironment(row.pszFaults));
    EXPECT_EQ(run.nExitStatus, row.nExitStatus) << run.output;
    // rfind with position 0 can match at the start only, which makes this a prefix test. A summary
    // that holds the text further on gives npos and fails, and whatever follows the prefix is left
    // open.
    EXPECT_EQ(run.Summary().rfind(row.pszSummary, 0), 0u)
        << "summary: " << run.Summary() << "\nexpected it to start with: " << row.pszSummary;
    // Looked for anywhere in the output, since the line may belong to another stage than the
    // failing one: "fail=Open" fails at connection, and its extra line shows that limits was not
    // run.
    if (row.pszAlsoShown != nullptr)
    {
        EXPECT_NE(run.output.find(row.pszAlsoShown), std::string::npos)
            << "expected: " << row.pszAlsoShown << "\nin:\n"
            << run.output;
    }
}

constexpr FaultCase kFaultCases[] = {
    {"", 0, "PASSED", "ok   readings     ReadRaw(6, &raw) tick 2 -> 0x00000000 S_OK"},
    // The check selects whatever target the scan reported.
    {"target=0x21", 0, "PASSED", "ok   limits       SelectTarget(0x21) -> 0x00000000 S_OK"},
    {"name=\"Caf\\u00E9\"", 0, "PASSED", "\"Caf\xC3\xA9\" = [U+0043 U+0061 U+0066 U+00E9]"},
    {"name=\"Probe\\0hidden\"", 0, "PASSED",
     "\"Probe\\u0000hidden\" = [U+0050 U+0072 U+006F U+0062 U+0065 U+0000 U+0068 U+0069 U+0064 U+0064 U+0065 U+006E]; the status line shows \"Connected to Probe\""},
    {"tobj1min=-20.5; tobj1max=59.6", 0, "PASSED", "label \"-21\", bar low end -20"},
    {"tobj1min=-20.5; tobj1max=59.6", 0, "PASSED", "label \"60\", bar high end 60"},

    // A component that runs the message loop inside a call: the check has
    // no window to click, and the call answers as ever.
    {"pump=Open:disconnect; pump=ReadRaw:none", 0, "PASSED", nullptr},

    {"fail=CreateModule", 11, "FAILED at connection, CoCreateInstance(CLSID_Module,", nullptr},
    // A fault text the simulator refuses: no object, and the code says why.
    {"fail=Opn", 11, "FAILED at connection, CoCreateInstance(CLSID_Module,",
     "SIMULATOR_E_FAULTS_REFUSED"},
    {"create=null", 11,
     "FAILED at connection, CoCreateInstance(CLSID_Module, NULL, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, "
     "IID_IModule) -> 0x00000000: succeeded without an object",
     "--   limits       not run"},
    {"fail=Open", 11, "FAILED at connection, Open(0) -> 0x80004005:", "--   limits       not run"},
    {"fail=Open:0x800700AA", 11, "FAILED at connection, Open(0) -> 0x800700AA:", nullptr},
    {"unplug=0", 11, "FAILED at connection, Open(0) -> 0x8007048F:", nullptr},
    {"fail=Configure", 11, "FAILED at connection, Configure(10000)", nullptr},
    {"fail=GetDevice", 11, "FAILED at connection, GetDevice(&device)", nullptr},
    {"device=none", 11,
     "FAILED at connection, GetDevice(&device) -> 0x00000000: succeeded without a device object",
     nullptr},
    {"device=noidentity", 11,
     "FAILED at connection, QueryInterface(IID_IModuleIdentity) -> 0x80004002", nullptr},
    {"fail=GetName", 11,
     "FAILED at connection, GetName(&name) -> 0x80004005: the call failed; the program connects, and its status "
     "line shows \"Connected to \"",
     nullptr},
    {"name=null", 11,
     "FAILED at connection, GetName(&name) -> 0x00000000: succeeded without a name", nullptr},
    {"leak=device", 11,
     "FAILED at connection, Release(identity reference): a reference is left after the last release: a leak in "
     "the component",
     "ok   connection   Release(device reference) returns 2"},

    {"fail=Scan", 12, "FAILED at limits, Scan(&found, 2, &targets) -> 0x80004005",
     "--   readings     not run"},
    {"scan=empty", 12, "FAILED at limits, Scan(&found, 2, &targets) -> 0x00000000: not a VT_BSTR",
     nullptr},
    {"scan=null", 12, "FAILED at limits, Scan(&found, 2, &targets) -> 0x00000000: not a VT_BSTR",
     nullptr},
    {"scan=none", 12, "FAILED at limits, Scan(&found, 2, &targets) -> 0x00000000: not a VT_BSTR",
     nullptr},
    {"scan=i4", 12, "FAILED at limits, Scan(&found, 2, &targets) -> 0x00000000: not a VT_BSTR",
     "VT_I4 (3)"},
    {"scan=ui1", 12, "FAILED at limits, Scan(&found, 2, &targets) -> 0x00000000: not a VT_BSTR",
     "VT_UI1 (17)"},
    {"fail=SelectTarget", 12, "FAILED at limits, SelectTarget(0x5A)", nullptr},
    {"fail=Activate", 12, "FAILED at limits, Activate()", nullptr},
    {"fail=GetConfigValue(2)", 12, "FAILED at limits, GetConfigValue(2, &value)", nullptr},
    {"fail=GetConfigValue(21)", 12, "FAILED at limits, GetConfigValue(21, &value)", nullptr},

    {"fail=ReadRaw(6)", 13, "FAILED at readings, ReadRaw(6, &raw) tick 1 -> 0x80004005",
     "Tamb shows \"---\", bar at -20"},
    {"fail=ReadRaw@3", 13, "FAILED at readings, ReadRaw(7, &raw) tick 2 -> 0x80004005", nullptr},
    {"tobj1=150", 13,
     "FAILED at readings, ReadRaw(7, &raw) tick 1 -> 0x00000000: the reading is outside",
     "Tobj1 shows \"---\", bar at -20"},
    {"unplug=2", 13, "FAILED at readings, ReadRaw(7, &raw) tick 2 -> 0x8007048F", nullptr},

    {"fail=Halt", 14, "FAILED at shutdown, Halt(0) -> 0x80004005", nullptr},
    {"fail=Close", 14, "FAILED at shutdown, Close(-1) -> 0x80004005", nullptr},
    {"fail=CreateRuntime", 14, "FAILED at shutdown, CoCreateInstance(CLSID_ModuleRuntime,",
     nullptr},
    {"fail=Shutdown", 14, "FAILED at shutdown, Shutdown() -> 0x80004005", nullptr},
    {"leak=module", 14,
     "FAILED at shutdown, Release(module): a reference is left after the last release",
     "FAIL shutdown     Release(module) returns 1"},
    {"leak=runtime", 14,
     "FAILED at shutdown, Release(runtime): a reference is left after the last release",
     "FAIL shutdown     Release(runtime) returns 1"},
};

// With no name generator the cases are numbered from 0 in table order, so a row put in the middle
// renumbers those after it; PrintTo's text tells which row a number means.
INSTANTIATE_TEST_SUITE_P(Faults, CheckUnderFault, ::testing::ValuesIn(kFaultCases));

// Uses "fail=Open", which the table above also holds, so the JSON form must agree with the text
// form: status 11, stage connection, step Open(0).
TEST(CheckOutput, JsonIsOneDocumentWithTheSameVerdict)
{
    const CheckRun run = RunCheck(std::string(kQuick) + " --json",
                                  SimulatorEnvironment("fail=Open"));
    EXPECT_EQ(run.nExitStatus, 11u);
    std::string error;
    // The whole output is parsed, standard error included, so a stray message before or after the
    // document fails the test too.
    const ReportJson report = ParsedReport(run.output, error);
    // Has to be an ASSERT: looking up a key in a discarded value throws.
    ASSERT_FALSE(report.is_discarded()) << "not one JSON document: " << error << "\n" << run.output;
    EXPECT_EQ(report["exitStatus"], 11) << run.output;
    EXPECT_EQ(report["firstFailure"]["stage"], "connection") << run.output;
    EXPECT_EQ(report["firstFailure"]["step"], "Open(0)") << run.output;
    // The pointer leads into report and is valid as long as report lives unchanged.
    const ReportJson* pOpen = FindEntry(report["steps"], "step", "Open(0)");
    ASSERT_NE(pOpen, nullptr) << run.output;
    EXPECT_EQ((*pOpen)["status"], "failed");
    // The code a "fail=" setting gives when it names none; "fail=Open:0x800700AA" in the table
    // chooses another.
    EXPECT_EQ((*pOpen)["hresult"], "0x80004005");
}

TEST(CheckOutput, JsonOfAHealthyRunCarriesTheReadingsForScripts)
{
    const CheckRun run = RunCheck(std::string(kQuick) + " --json", SimulatorEnvironment(""));
    EXPECT_EQ(run.nExitStatus, 0u);
    std::string error;
    const ReportJson report = ParsedReport(run.output, error);
    ASSERT_FALSE(report.is_discarded()) << "not one JSON document: " << error << "\n" << run.output;
    EXPECT_EQ(report["passed"], true) << run.output;
    // The key must be present and hold null, so a script can read it without first asking whether
    // the run failed.
    EXPECT_TRUE(report["firstFailure"].is_null()) << run.output;
    const ReportJson* pName = FindEntry(report["steps"], "step", "GetName(&name)");
    ASSERT_NE(pName, nullptr) << run.output;
    EXPECT_EQ((*pName)["values"]["statusLine"], "Connected to Duvantel TS-2 Thermometer")
        << run.output;
}

TEST(CheckOutput, TheHelpGivesTheExitStatuses)
{
    const CheckRun run = RunCheck("--help", {});
    EXPECT_EQ(run.nExitStatus, 0u);
    // Includes 10, registration, which no row of the fault table reaches. Each text is searched
    // for on its own, so their order in the help is not tested.
    for (const char* pszLine : {"usage: DuvantelCheck", "  10  registration", "  11  connection",
                                "  12  limits", "  13  readings", "  14  shutdown"})
        EXPECT_NE(run.output.find(pszLine), std::string::npos) << pszLine << "\nin:\n"
                                                               << run.output;
}

struct UsageCase
{
    // Passed on as one piece of command line, so a row can hold an option and its value, or the
    // option alone to test a missing value.
    const char* pszArguments;
    // Part of the message, not all of it: "--reads needs a number" serves a missing, a non-numeric
    // and an out-of-range value alike.
    const char* pszReason;
};

void PrintTo(const UsageCase& row, std::ostream* pOut)
{
    *pOut << "arguments \"" << row.pszArguments << "\"";
}

class CheckCommandLine : public ::testing::TestWithParam<UsageCase>
{
};

// Refused before anything starts: the simulator is not even loaded, so its
// trace file never appears.
TEST_P(CheckCommandLine, BadInputGivesTheReasonTheUsageAndStatus2)
{
    const UsageCase& row = GetParam();
    // Deleted before the run, because a file left by an earlier one would look as if this run had
    // loaded the simulator. That there may be nothing to delete does not matter.
    const std::string trace = Paths().work + "\\usage.trace";
    ::DeleteFileA(trace.c_str());
    const CheckRun run = RunCheck(row.pszArguments, {{"DUVANTEL_SIM_TRACE", trace}});
    EXPECT_EQ(run.nExitStatus, 2u) << run.output;
    EXPECT_NE(run.output.find(row.pszReason), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage: DuvantelCheck"), std::string::npos) << run.output;
    EXPECT_EQ(::GetFileAttributesA(trace.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the simulator was loaded";
}

constexpr UsageCase kUsageCases[] = {
    {"--bogus", "unknown option \"--bogus\""},
    {"extra", "unknown option \"extra\""},
    {"--reads", "--reads needs a number"},
    {"--reads 0", "--reads needs a number"},
    {"--reads 10001", "--reads needs a number"},
    {"--reads x", "--reads needs a number"},
    {"--interval -1", "--interval needs a number"},
    {"--interval 60001", "--interval needs a number"},
    {"--record", "--record needs the name"},
    {"--record Z:\\no\\such\\folder\\rec.txt", "cannot write the recording"},
    // Outside the ANSI code page: named as typed, in UTF-8.
    {"--\u03A9mega", "unknown option \"--\u03A9mega\""},
    {"--record Z:\\no\\such\\\u65E5\u672C\\rec.txt",
     "cannot write the recording \"Z:\\no\\such\\\u65E5\u672C\\rec.txt\""},
};

INSTANTIATE_TEST_SUITE_P(Usage, CheckCommandLine, ::testing::ValuesIn(kUsageCases));
}  // namespace
