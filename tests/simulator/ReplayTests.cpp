// replay=FILE answers what a recording of DuvantelCheck holds, and leak=...
// keeps an object alive, as README.md says.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ModuleSteps.h"
#include "ProgramSession.h"
#include "TraceMatch.h"

namespace
{

// A recording in the temporary folder; its Windows path.
std::wstring WriteRecording(const wchar_t* name, const std::string& text)
{
    // GetTempPathW ends the folder with a backslash, so the file name can be appended directly.
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    // Binary mode keeps every \n and \r\n as given, which the tests of line ends and exact file
    // sizes rely on. The stream closes on return, before a simulator is given the path.
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << text;
    return path;
}

// Cuts each character to one char, so it gives a faithful copy for ASCII text only.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The shared example. Its closing count of 11 covers one name, one scan, four limits, four
// readings and one failure; the header, the comment and the closing line itself are not counted.
// The escapes in the name are doubled here, so the file holds them as text and the reader has to
// decode them. Changing a line means changing the count and the expectations of the tests below.
constexpr char kRecording[] = "duvantel-recording 2\r\n"
                              "# written by hand, as DuvantelCheck writes them\r\n"
                              "name \"Bench \\u00E9\\u0000x \\\"7\\\"\"\r\n"
                              "scan 41 42 43\r\n"
                              "limit 2 -5.5\r\n"
                              "limit 1 nan\r\n"
                              "limit 20 0\r\n"
                              "limit 21 40.0999985\r\n"
                              "reading 500 7 15000\r\n"
                              "reading 500 6 14000\r\n"
                              "reading 1000 7 fail 0x8007048F\r\n"
                              "reading 1000 6 14100\r\n"
                              "fail Halt(0) 0x80070015\r\n"
                              "end 11\r\n";

TEST(Replay, AnswersTheRecordingInOrderAndFromTheFirstAgain)
{
    std::wstring faults = L"replay=" + WriteRecording(L"answers.rec", kRecording);
    LoadedSimulator simulator({faults.c_str(), L"99"});
    // Three rounds outlast the two recorded readings of each register, so the third round shows
    // the replay starting again from the first.
    SessionRecord record = RunProgramSession(simulator, 3);

    // Built in pieces because a wide literal with a NUL inside would end at that NUL when
    // converted to a string.
    EXPECT_EQ(std::wstring(L"Bench \u00E9") + L'\0' + L"x \"7\"", record.name);
    EXPECT_EQ(VT_BSTR, record.scanType);
    EXPECT_EQ("ABC", record.scanBytes);
    EXPECT_EQ((std::vector<HRESULT>{S_OK}), record.Results("SelectTarget"))
        << "the first byte is the target";
    // The session's limits are in the order 2, 1, 20, 21, the same order as the limit lines of the
    // recording.
    EXPECT_EQ(-5.5f, record.limits[0]);
    // A NaN is not equal even to itself, so it needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(record.limits[1]));
    EXPECT_EQ(0.0f, record.limits[2]);
    // Nine significant digits identify a float exactly, so the text must come back as this very
    // value with no tolerance.
    EXPECT_EQ(40.0999985f, record.limits[3]);
    // Tobj1: 15000, the failure, 15000 again; Tamb: 14000, 14100, 14000.
    EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK, kNotConnected, S_OK, S_OK, S_OK}),
              record.Results("ReadRaw"));
    // The failed second reading of register 7 adds no raw value, which leaves two entries here
    // against three for register 6.
    EXPECT_EQ((std::vector<USHORT>{15000, 15000}), record.tobj1Raw);
    EXPECT_EQ((std::vector<USHORT>{14000, 14100, 14000}), record.tambRaw);
    EXPECT_EQ((std::vector<HRESULT>{kNotReady}), record.Results("Halt"));
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"Module#1 Scan(2) -> S_OK found 1, VT_BSTR 3 bytes 41 42 43 (replayed)",
         "Module#1 ReadRaw(7) -> S_OK 15000 (26.85 C, tick 0, replayed)",
         "Module#1 ReadRaw(7) -> 0x8007048F (replayed)"}));
}

TEST(Replay, LaterClausesWinOverTheRecordingAndItOverEarlierOnes)
{
    // Clauses apply from left to right. The name and tambmax given before the replay are replaced
    // by the recorded ones, while tobj1 and target given after it replace the recorded readings
    // and scan.
    std::wstring path = WriteRecording(L"order.rec", kRecording);
    std::wstring faults = L"name=\"Before\"; tambmax=1; replay=" + path +
                          L"; tobj1=30; target=0x44";
    LoadedSimulator simulator({faults.c_str()});
    SessionRecord record = RunProgramSession(simulator, 2);
    EXPECT_EQ(L"Bench \u00E9" + std::wstring(1, L'\0') + L"x \"7\"", record.name);
    EXPECT_EQ(40.0999985f, record.limits[3]);
    // 0x44 is the letter D; the recorded scan would have given "ABC".
    EXPECT_EQ("D", record.scanBytes) << "target= after the replay gives the scan its own byte";
    // Two values also show that the recorded failure of register 7 in the second round is gone,
    // since it would have left only one. The assertion guards the indexing below.
    ASSERT_EQ(2u, record.tobj1Raw.size());
    EXPECT_EQ(record.tobj1Raw[0], record.tobj1Raw[1]) << "tobj1=30 after the replay";
    EXPECT_NEAR(30.0, Celsius(record.tobj1Raw[0]), 0.01);
    // Register 6 has no later clause, so it still follows the recording.
    EXPECT_EQ((std::vector<USHORT>{14000, 14100}), record.tambRaw);
}

TEST(Replay, AQuotedOrUnixPathIsRead)
{
    // The name holds a space and a semicolon. A semicolon separates clauses, so the path survives
    // only if the quotes keep it together.
    std::wstring path = WriteRecording(L"quoted path;x.rec", kRecording);
    std::wstring quoted = L"replay=\"" + path + L"\"";
    LoadedSimulator simulator({quoted.c_str()});
    EXPECT_EQ("ABC", RunProgramSession(simulator, 1).scanBytes);
}

// One row of the refusal table: the whole content of a file and the message it must cause.
struct BadRecording
{
    // A std::string and not a char pointer, because some rows contain a NUL byte.
    std::string text;
    const char* reason;  // after "replay: ", with %s for the path
};

// GoogleTest finds this by its name and uses it to describe a row. Only the reason is printed,
// since the text can hold NULs and raw bytes.
void PrintTo(const BadRecording& row, std::ostream* out)
{
    *out << "reason \"" << row.reason << "\"";
}

// The literal has its top bit set and does not fit a signed HRESULT, hence the cast. That same bit
// makes it a failure code.
constexpr HRESULT kFaultsRefused = static_cast<HRESULT>(0xA0040001);

// Accepts 0x20 to 0x7E, so a tab or other control character fails as well. A byte such as 0xFF is
// refused whether char is signed (it is then -1, below 0x20) or unsigned (255, above 0x7E). An
// empty line passes.
bool IsPlainAscii(const std::string& line)
{
    for (char c : line)
    {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

const BadRecording kBadRecordings[] = {
    {"", "line 0 of \"%s\": the file is empty"},
    // A file that is no recording: nothing of it is shown.
    {"duvantel-recording 3\n",
     "line 1 of \"%s\": this is not a recording: its first line is not \"duvantel-recording 2\" (or 1)"},
    {"[fonts]\r\n; for 16-bit app support\r\n",
     "line 1 of \"%s\": this is not a recording: its first line is not \"duvantel-recording 2\" (or 1)"},
    {"duvantel-recording 1\nname Bench\n",
     "line 2 of \"%s\": a name is null or a text in double quotes"},
    {"duvantel-recording 1\nscan 5\n",
     "line 2 of \"%s\": scan bytes are two hex digits each, not \"5\""},
    {"duvantel-recording 1\nlimit 3 1\n",
     "line 2 of \"%s\": expected a value number 2, 1, 20 or 21, not 3"},
    {"duvantel-recording 1\nlimit 2 warm\n",
     "line 2 of \"%s\": expected a limit (a number, nan, inf or -inf), not \"warm\""},
    {"duvantel-recording 1\nreading 1 8 100\n",
     "line 2 of \"%s\": expected register 7 or 6, not \"8\""},
    {"duvantel-recording 1\nreading 1 7 70000\n",
     "line 2 of \"%s\": expected a raw value 0..65535, not \"70000\""},
    {"duvantel-recording 1\nreading 1 7 fail 0x1\n",
     "line 2 of \"%s\": \"0x1\" is not a failure code (the top bit must be set)"},
    {"duvantel-recording 1\nfail Opn 0x80004005\n", "line 2 of \"%s\": unknown operation \"Opn\""},
    {"duvantel-recording 1\nfail Activate(1) 0x80004005\n",
     "line 2 of \"%s\": expected OPERATION(ARGUMENT), not \"Activate(1)\""},
    {"duvantel-recording 1\n\n# fine\ntemperature 20\n",
     "line 4 of \"%s\": unknown line \"temperature\" (known: name scan limit reading fail end)"},
    // Cut off mid-line: the code of a failed reading is missing.
    {"duvantel-recording 1\nreading 500 7 fail\n",
     "line 2 of \"%s\": expected reading MS REGISTER RAW, or reading MS REGISTER fail CODE"},
    {"duvantel-recording 1\r\nreading 500 7 fail",
     "line 2 of \"%s\": expected reading MS REGISTER RAW, or reading MS REGISTER fail CODE"},
    // A name line without its name.
    {"duvantel-recording 1\nname\n", "line 2 of \"%s\": a name is null or a text in double quotes"},
    {"duvantel-recording 1\nname \t\r\n",
     "line 2 of \"%s\": a name is null or a text in double quotes"},
    // Lines blank but for a tab, \v, \f or a stray CR are blank, and count.
    {"duvantel-recording 1\n\t\n\v\n\f\n\r\r\n \t# a comment\nname\n",
     "line 7 of \"%s\": a name is null or a text in double quotes"},
    {std::string("\0", 1), "line 1 of \"%s\": a NUL byte at column 1: a recording is a text file"},
    {std::string("duvantel-recording 1\nname \"a") + '\0' + "b\"\n",
     "line 2 of \"%s\": a NUL byte at column 8: a recording is a text file"},
    {"\n\n# only comments\n",
     "line 3 of \"%s\": the file holds no line \"duvantel-recording 2\" (or 1)"},
    // A look-alike letter is named; other bytes reach the trace escaped.
    {"duvantel-recording 1\nfail \xEF\xBC\xAFpen 0x80004005\n",
     "line 2 of \"%s\": unknown operation \"\\uFF2Fpen\" (U+FF2F is not an ASCII character)"},
    {"duvantel-recording 1\n\x01\x7F\xFFx 5\n",
     "line 2 of \"%s\": unknown line \"\\x01\\x7F\\xFFx\" (a byte 0xFF that is not ASCII) (known: name scan limit reading fail end)"},
    {"\xEF\xBB\xBF"
     "duvantel-recording 1\n",
     "line 1 of \"%s\": this is not a recording: its first line is not \"duvantel-recording 2\" (or 1)"},
    // The closing line of a version-2 recording.
    {"duvantel-recording 2\r\nscan 5A\r\nlimit 2 -20\r\nend 3\r\n",
     "line 4 of \"%s\": the closing line counts 3 lines, but 2 come before it: the file is cut "
     "off or edited"},
    {"duvantel-recording 2\nend\n", "line 2 of \"%s\": expected the closing line end COUNT"},
    {"duvantel-recording 2\nend two\n",
     "line 2 of \"%s\": expected the count of lines, not \"two\""},
    {"duvantel-recording 2\nscan 5A\nend 1\n# fine\nscan 5B\n",
     "line 5 of \"%s\": a line after the closing line \"end 1\""},
    {"duvantel-recording 2\n\n# a comment\n",
     "line 3 of \"%s\": the file stops here, without its closing line \"end COUNT\": it is cut "
     "off"},
};

// Carries no state; it only gives TEST_P its parameter type.
class ABadRecording : public ::testing::TestWithParam<BadRecording>
{
};

TEST_P(ABadRecording, IsRefusedWithItsLineAndReasonAndNoObjectIsMade)
{
    const BadRecording& bad = GetParam();
    std::wstring path = WriteRecording(L"bad.rec", bad.text);
    std::wstring faults = L"replay=" + path;
    LoadedSimulator simulator({faults.c_str()});
    SessionRecord record = RunProgramSession(simulator, 1);
    // The list must match in full, so the session made exactly one attempt to create the module,
    // and that attempt was refused.
    EXPECT_EQ((std::vector<HRESULT>{kFaultsRefused}), record.Results("CreateModule"));
    char reason[512];
    // The message quotes the path the simulator was given, so the expected text can only be
    // completed at run time.
    std::snprintf(reason, sizeof reason, bad.reason, Narrow(path).c_str());
    std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(),
                                                       "dll faults error: ");
    // Exactly one error line is expected, and the index below needs it to be there.
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(std::string(": replay: ") + reason)) << lines[0];
    // Goes over the whole raw trace and not just the error line, so a byte such as 0x01 or 0xFF
    // from the file may not appear unescaped anywhere.
    for (const std::string& line : simulator.RawTraceLines())
        EXPECT_TRUE(IsPlainAscii(line)) << line;
}

// Makes one test of every row, numbered by its position in the table.
INSTANTIATE_TEST_SUITE_P(Replay, ABadRecording, ::testing::ValuesIn(kBadRecordings));

// The line a cut-off text stops in, as the reader counts lines from 1 (0
// for no text at all).
unsigned long StopLine(const std::string& text)
{
    // Counts the line ends, so text that stops right after one belongs to the line just finished:
    // "a\n" gives 1.
    unsigned long line = 0;
    for (char c : text)
        line += c == '\n' ? 1 : 0;
    // Text after the last line end is one more, unfinished line: "a\nb" has one line end and gives
    // 2.
    return text.empty() || text.back() == '\n' ? line : line + 1;
}

// Cut off anywhere before its closing line's count is whole (inside the
// header, after it, inside a line, between lines, inside the closing line),
// a recording is refused at the line where it stops; what a cut after the
// count loses is only the line end.
TEST(Replay, ARecordingCutAtAnyPointIsRefusedAtTheLineWhereItStops)
{
    const std::string whole = kRecording;
    // The offset just past the count. A cut one character earlier leaves "end 1", a well-formed
    // closing line that must still be refused because 11 lines come before it.
    const size_t complete = whole.rfind("end 11") + 6;
    // Runs from the empty file to the uncut one, both included. Only the last three lengths reach
    // the complete count: without a line end, with \r alone, and with \r\n.
    for (size_t length = 0; length <= whole.size(); ++length)
    {
        const std::string cut = whole.substr(0, length);
        // Each pass overwrites the same file and loads a new simulator, so no state carries over
        // from the previous cut.
        const std::wstring faults = L"replay=" + WriteRecording(L"cut.rec", cut);
        LoadedSimulator simulator({faults.c_str()});
        // Declared after the simulator and therefore destroyed before it, so a module that was
        // created is released while the simulator still exists.
        InterfaceHolder<IModule> module;
        const HRESULT hr = simulator.CreateModule(module);
        const std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(),
                                                                 "dll faults error: ");
        if (length >= complete)
        {
            EXPECT_EQ(S_OK, hr) << "cut after " << length << " bytes";
            continue;
        }
        EXPECT_EQ(kFaultsRefused, hr) << "cut after " << length << " bytes: " << cut;
        // Unlike the expectations around it, this one ends the test at the first failure, because
        // lines[0] is read next.
        ASSERT_EQ(1u, lines.size()) << "cut after " << length << " bytes";
        EXPECT_NE(std::string::npos,
                  lines[0].find(": replay: line " + std::to_string(StopLine(cut)) + " of "))
            << "cut after " << length << " bytes: " << lines[0];
    }
}

// A recording written before recordings had a closing line (version 1) is
// read as before, as whole: it cannot show whether it was cut off.
TEST(Replay, AnOlderRecordingWithoutAClosingLineIsReadAsBefore)
{
    std::string older = kRecording;
    // Both headers have the same length and only the version digit differs.
    older.replace(0, std::string("duvantel-recording 2").size(), "duvantel-recording 1");
    // Erases from the closing line to the end of the text, so the last line left is the recorded
    // failure of Halt.
    older.erase(older.rfind("end 11\r\n"));
    const std::wstring faults = L"replay=" + WriteRecording(L"older.rec", older);
    LoadedSimulator simulator({faults.c_str()});
    SessionRecord record = RunProgramSession(simulator, 3);
    // The values are those of the first test in this file, including the third round that starts
    // again.
    EXPECT_EQ("ABC", record.scanBytes);
    EXPECT_EQ((std::vector<USHORT>{15000, 15000}), record.tobj1Raw);
    EXPECT_EQ((std::vector<USHORT>{14000, 14100, 14000}), record.tambRaw);
}

TEST(Replay, AMissingRecordingIsRefused)
{
    LoadedSimulator simulator({L"replay=Z:\\no\\such\\recording.rec"});
    InterfaceHolder<IModule> module;
    EXPECT_EQ(kFaultsRefused, simulator.CreateModule(module));
    std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(),
                                                       "dll faults error: ");
    ASSERT_EQ(1u, lines.size());
    // The message names the path but no line, since there was no content to count lines in.
    EXPECT_NE(std::string::npos,
              lines[0].find("replay: cannot read the recording \"Z:\\no\\such\\recording.rec\""))
        << lines[0];
}

// A file larger than any recording is refused by its size, unread.
TEST(Replay, AFileTooLargeToBeARecordingIsRefusedByItsSize)
{
    std::string text = "duvantel-recording 1\n";
    // One byte over the limit: 4 * 1024 * 1024 is 4194304, and the file has 4194305. The filler
    // turns the second line into one long comment under a valid version 1 header, so the content
    // gives no reason of its own for a refusal.
    text.resize(4 * 1024 * 1024 + 1, '#');
    std::wstring faults = L"replay=" + WriteRecording(L"large.rec", text);
    LoadedSimulator simulator({faults.c_str()});
    InterfaceHolder<IModule> module;
    EXPECT_EQ(kFaultsRefused, simulator.CreateModule(module));
    std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(),
                                                       "dll faults error: ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(
        std::string::npos,
        lines[0].find("\": it is 4194305 bytes, larger than a recording can be (at most 4194304)"))
        << lines[0];
}

// Lines blank but for any whitespace the words are split at, and comments
// after such whitespace, are passed over.
TEST(Replay, LinesOfWhitespaceAndIndentedCommentsArePassedOver)
{
    // Version 1 needs no closing line, which keeps the count out of this test. Besides the blank
    // lines, it puts a tab after the name, before "scan" and between "scan" and its byte.
    std::string text = "duvantel-recording 1\n\t\n\v\n\f\n\r\r\n\t# a comment\n \v# another\n"
                       "name \"Tabbed\"\t\r\n\tscan\t41\n";
    std::wstring faults = L"replay=" + WriteRecording(L"blank.rec", text);
    LoadedSimulator simulator({faults.c_str()});
    SessionRecord record = RunProgramSession(simulator, 1);
    EXPECT_EQ(L"Tabbed", record.name);
    // The byte 0x41 is the letter A.
    EXPECT_EQ("A", record.scanBytes);
}

// Loading the DLL reads no recording and parses no text: that waits for the
// first request for a class object, outside the loader lock.
TEST(Replay, NothingIsReadWhileTheDllLoads)
{
    std::wstring faults = L"replay=" + WriteRecording(L"later.rec", kRecording);
    LoadedSimulator simulator({faults.c_str()});
    // Checked before anything is requested from the DLL; after CreateModule these lines are
    // expected to be there.
    EXPECT_TRUE(LinesStartingWith(simulator.TraceLines(), "dll faults ").empty());
    EXPECT_TRUE(LinesStartingWith(simulator.TraceLines(), "dll seed ").empty());
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    // The order is the point here: the seed and the faults are traced after the attach and before
    // the class object is handed out.
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"dll attach *", "dll seed 1", "dll faults \"replay=*",
         "dll DllGetClassObject(CLSID_Module, IClassFactory) -> S_OK Factory#1"}));
}

// The caller's last Release leaves a count of 1, and the object lives on
// until the test gives back the reference the object kept.
TEST(Leak, AnObjectCanKeepAReferenceToItself)
{
    {
        LoadedSimulator simulator({L"leak=module"});
        InterfaceHolder<IModule> module;
        ASSERT_EQ(S_OK, simulator.CreateModule(module));
        // A plain pointer taken before Clear, which empties the holder. It adds no reference and
        // is valid afterwards only because the object still holds one on itself.
        IModule* leaked = module.Get();
        EXPECT_EQ(1u, module.Clear());
        EXPECT_FALSE(TraceContainsInOrder(simulator.TraceLines(), {"Module#1 destroyed"}));
        // The object that is still alive keeps the DLL from reporting that it can be unloaded.
        EXPECT_EQ(S_FALSE, simulator.CanUnloadNow());
        // Gives back the kept reference while the simulator is still in scope; the count of 0
        // shows that it was the only one left.
        EXPECT_EQ(0u, leaked->Release());
    }
    {
        LoadedSimulator simulator({L"leak=runtime"});
        InterfaceHolder<IModuleRuntime> runtime;
        ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
        // The same steps as for the module, on a runtime object and with a simulator of its own.
        IModuleRuntime* leaked = runtime.Get();
        EXPECT_EQ(1u, runtime.Clear());
        EXPECT_EQ(0u, leaked->Release());
    }
    {
        LoadedSimulator simulator({L"leak=device"});
        InterfaceHolder<IModule> module;
        // The device is obtained from a connected module, so the connection has to succeed before
        // the leak can be tried.
        ASSERT_TRUE(MakeConnectedModule(simulator, module));
        InterfaceHolder<IUnknown> device;
        ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
        IUnknown* leaked = device.Get();
        EXPECT_EQ(1u, device.Clear());
        // The module is released while the device is still alive, and its count reaches 0, so the
        // leaked device holds no reference to it.
        EXPECT_EQ(0u, module.Clear()) << "only the device object leaks";
        EXPECT_EQ(0u, leaked->Release());
    }
}

}  // namespace
