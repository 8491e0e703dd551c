// A fault text the simulator cannot read is refused as a whole, with the
// reason in the trace; the DLL loads, and every creation fails with the
// simulator's own code, so that no caller takes it for the device it asked
// for.
#include <gtest/gtest.h>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ProgramSession.h"

namespace
{

// A fault text that must be refused, with the exact reason expected for it.
struct BadText
{
    const wchar_t* faults;
    const char* reason;  // the trace's "dll faults error: " line, up to "; creation fails with ..."
};

// GoogleTest finds this function by its name and the argument's namespace, and uses it to describe
// a row. Without it the row would be printed as raw bytes, here two pointers that say nothing to a
// reader.
void PrintTo(const BadText& row, std::ostream* out)
{
    *out << "reason \"" << row.reason << "\"";
}

// The value the trace calls SIMULATOR_E_FAULTS_REFUSED. Bit 31 marks a failure and bit 29 a code
// not defined by the system, so it cannot be mistaken for a standard HRESULT.
constexpr HRESULT kFaultsRefused = static_cast<HRESULT>(0xA0040001);

const BadText kBadTexts[] = {
    {L"fail=Opn", "clause 1 \"fail=Opn\": unknown operation \"Opn\""},
    {L"name=null; fail=Open@0", "clause 2 \"fail=Open@0\": calls count from 1 in \"Open@0\""},
    {L"fail=Open@2x0",
     "clause 1 \"fail=Open@2x0\": the number of failing calls must be at least 1 in \"Open@2x0\""},
    {L"fail=Open:0x00000001",
     "clause 1 \"fail=Open:0x00000001\": \"0x00000001\" is not a failure code (the top bit must be set)"},
    {L"fail=Open:E_WRONG",
     "clause 1 \"fail=Open:E_WRONG\": expected a failure code (0x8... or a name such as E_FAIL), not \"E_WRONG\""},
    {L"fail=GetDevice(3)", "clause 1 \"fail=GetDevice(3)\": GetDevice takes no argument to select"},
    {L"fail=ReadRaw(7", "clause 1 \"fail=ReadRaw(7\": expected ')' in \"ReadRaw(7\""},
    {L"fail=ReadRaw @1", "clause 1 \"fail=ReadRaw @1\": unexpected \" @1\" in \"ReadRaw @1\""},
    {L"fail=ReadRaw@1y", "clause 1 \"fail=ReadRaw@1y\": unexpected \"y\" in \"ReadRaw@1y\""},
    {L"bogus=1",
     "clause 1 \"bogus=1\": unknown key \"bogus\" (known: fail pump create slow scan target device name tobj1 tamb tobj1min tobj1max tambmin tambmax unplug leak replay)"},
    {L"f\uFF41il=Open",
     "clause 1 \"f\\uFF41il=Open\": unknown key \"f\\uFF41il\" (U+FF41 is not an ASCII letter) (known: fail pump create slow scan target device name tobj1 tamb tobj1min tobj1max tambmin tambmax unplug leak replay)"},
    {L"fail=\uFF2Fpen",
     "clause 1 \"fail=\\uFF2Fpen\": unknown operation \"\\uFF2Fpen\" (U+FF2F is not an ASCII letter)"},
    {L"pump=Open",
     "clause 1 \"pump=Open\": expected ':' and a button (connect, disconnect, start, close, about or none) in \"Open\""},
    {L"pump=Open:stop",
     "clause 1 \"pump=Open:stop\": the button is connect, disconnect, start, close, about or none, not \"stop\""},
    {L"pump=Opn:close", "clause 1 \"pump=Opn:close\": unknown operation \"Opn\""},
    {L"create=none", "clause 1 \"create=none\": create is null or same, not \"none\""},
    {L"unplug", "clause 1 \"unplug\": expected key=value"},
    {L"unplug=", "clause 1 \"unplug=\": expected a number of reads at \"\""},
    {L"unplug=-1", "clause 1 \"unplug=-1\": expected a number of reads at \"-1\""},
    {L"slow=Open:-5",
     "clause 1 \"slow=Open:-5\": expected a delay in ms (at most 60000) at \"-5\""},
    {L"slow=60001",
     "clause 1 \"slow=60001\": a delay in ms (at most 60000) too large in \"60001\""},
    {L"slow=Opn:5", "clause 1 \"slow=Opn:5\": unknown operation \"Opn\""},
    {L"scan=wide", "clause 1 \"scan=wide\": scan is empty, null, none, i4 or ui1, not \"wide\""},
    {L"target=256", "clause 1 \"target=256\": a target address 0..255 out of range in \"256\""},
    {L"device=broken", "clause 1 \"device=broken\": device is none or noidentity, not \"broken\""},
    {L"name=Bench",
     "clause 1 \"name=Bench\": a name is null, empty or a text in double quotes, not \"Bench\""},
    {L"name=\"Bench", "a double quote is not closed"},
    {L"name=\"a\\qb\"",
     "clause 1 \"name=\\u0022a\\\\qb\\u0022\": unknown escape \\q in \"\\u0022a\\\\qb\\u0022\" (known: \\\\ \\\" \\0 \\uXXXX)"},
    {L"name=\"a\\u12\"",
     "clause 1 \"name=\\u0022a\\\\u12\\u0022\": \\u needs four hex digits in \"\\u0022a\\\\u12\\u0022\""},
    {L"tobj1=hot",
     "clause 1 \"tobj1=hot\": expected a number for a temperature in degrees C, not \"hot\""},
    {L"tobj1=1e3",
     "clause 1 \"tobj1=1e3\": expected a number for a temperature in degrees C, not \"1e3\""},
    {L"tambmax=", "clause 1 \"tambmax=\": expected a number for a limit, not \"\""},
    {L"fail=Open\u00e9",
     "clause 1 \"fail=Open\\u00E9\": unexpected \"\\u00E9\" in \"Open\\u00E9\""},
};

// An empty fixture that only carries the parameter and gives the tests a readable name.
class ABadText : public ::testing::TestWithParam<BadText>
{
};

// The module and the runtime are each tried once and refused with the same code, and without a
// module the session makes no Open call. Although two creations were asked for, the trace may hold
// only one line about the faults.
TEST_P(ABadText, IsRefusedWithItsReasonAndNoObjectIsMade)
{
    const BadText& bad = GetParam();
    LoadedSimulator simulator({bad.faults});
    SessionRecord record = RunProgramSession(simulator, 2);
    EXPECT_EQ((std::vector<HRESULT>{kFaultsRefused}), record.Results("CreateModule"));
    EXPECT_EQ((std::vector<HRESULT>{kFaultsRefused}), record.Results("CreateRuntime"));
    EXPECT_TRUE(record.Results("Open").empty());
    std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(), "dll faults ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::string("dll faults error: ") + bad.reason +
                  "; creation fails with SIMULATOR_E_FAULTS_REFUSED",
              lines[0]);
}

// Makes one test of each row, so a bad row fails alone and a new row needs no further code.
INSTANTIATE_TEST_SUITE_P(FaultText, ABadText, ::testing::ValuesIn(kBadTexts));

// Blanks, tabs and lone semicolons hold no clause. Such a text is still reported as accepted, and
// the session runs as if no fault had been set.
TEST(FaultText, AnEmptyTextIsNoFault)
{
    const wchar_t* const texts[] = {L" ", L";", L" ; ;\t"};
    for (const wchar_t* text : texts)
    {
        LoadedSimulator simulator({text});
        SessionRecord record = RunProgramSession(simulator, 1);
        EXPECT_TRUE(record.AllSucceeded());
        std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(), "dll faults ");
        ASSERT_EQ(1u, lines.size());
        // Position 0 means the line begins with the quoted text, where a refusal would begin with
        // "dll faults error:".
        EXPECT_EQ(0u, lines[0].find("dll faults \"")) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find("\" accepted")) << lines[0];
    }
}

// Mixes the case of keys (FAIL), an operation (getname) and words (EMPTY, NoIdentity).
TEST(FaultText, KeysOperationsAndWordsIgnoreCase)
{
    LoadedSimulator simulator({L"FAIL=getname; Scan=EMPTY; Device=NoIdentity"});
    // The text is read on the first request for a class object.
    InterfaceHolder<IModule> module;
    // Succeeds although three faults are set, because they concern GetName, Scan and GetDevice but
    // not creation.
    EXPECT_EQ(S_OK, simulator.CreateModule(module));
    std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(), "dll faults ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("\" accepted")) << lines[0];
}

}  // namespace
