// --record and the simulator's replay=FILE: what one run records, a replay
// answers again, whatever the seed.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "CheckProcess.h"

namespace
{
// The check's temporary files left in the work folder.
std::vector<std::string> TemporaryFiles()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found = {};
    HANDLE hFind = ::FindFirstFileA((Paths().work + "\\rec*.tmp").c_str(), &found);
    // No match is the usual case here, and gives an empty list; so does a folder that cannot be
    // searched.
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do
        names.emplace_back(found.cFileName);
    while (::FindNextFileA(hFind, &found));
    ::FindClose(hFind);
    return names;
}

// The lines that show what the component delivered; object addresses and
// the like are left out.
std::vector<std::string> DeliveredLines(const CheckRun& run)
{
    std::vector<std::string> lines;
    for (const std::string& line : run.Lines())
    {
        // The space after FAIL matters: a failed run's summary starts with "FAILED" and would
        // otherwise be taken for a call's line.
        if (line.rfind("ok", 0) != 0 && line.rfind("FAIL ", 0) != 0)
            continue;  // the summary
        for (const char* pszCall :
             {"GetName(", "Scan(", "SelectTarget(", "GetConfigValue(", "ReadRaw("})
        {
            if (line.find(pszCall) != std::string::npos)
                lines.push_back(line);
        }
    }
    return lines;
}

// Sets each kind of line a recording holds against one seeded run: the name with a quote and a
// zero character in it, the scan, the limits, and two ticks of readings, of which register 6's
// second one fails.
TEST(Recording, NamesScanLimitsAndEveryReadingInOrder)
{
    const std::string path = Paths().work + "\\format.rec";
    const CheckRun run = RunCheck(
        "--reads 2 --interval 0 --record " + path,
        {{"DUVANTEL_SIM_SEED", "7"},
         {"DUVANTEL_SIM_FAULTS", "name=\"Pr\\\"obe\\0x\"; tambmin=-20.5; fail=ReadRaw(6)@2"}});
    // In these tests 13 goes with a failed ReadRaw, 11 with a connection that could not be made
    // and 0 with a run without failures.
    EXPECT_EQ(run.nExitStatus, 13u) << run.output;
    std::istringstream text(FileText(path));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line))
    {
        // The recording's lines end in \r\n and getline removes only the \n.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // A reading's time varies from run to run.
        if (line.rfind("reading ", 0) == 0)
            line = "reading" + line.substr(line.find(' ', 8));
        // The time is gone by now: "reading 52 7 16175" was cut at the first space from offset 8,
        // just past "reading ", and became "reading 7 16175".
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "duvantel-recording 2",
        "name \"Pr\\\"obe\\u0000x\"",
        "scan 5A",
        "limit 2 -20",
        "limit 1 120",
        "limit 20 -20.5",
        "limit 21 85",
        "reading 7 16175",
        "reading 6 14933",
        "reading 7 16213",
        "reading 6 fail 0x80004005",
        "end 10",
    };
    // Comparing the whole list also catches a line too many or two lines in the wrong order.
    EXPECT_EQ(lines, expected) << FileText(path);
}

TEST(Recording, AReplayAnswersWhatWasRecordedWhateverTheSeed)
{
    const std::string path = Paths().work + "\\roundtrip.rec";
    const CheckRun recorded = RunCheck(
        "--reads 3 --interval 0 --record " + path,
        {{"DUVANTEL_SIM_SEED", "11"},
         {"DUVANTEL_SIM_FAULTS",
          "name=\"Caf\\u00E9\"; target=0x33; tobj1max=49.6; fail=ReadRaw(7)@2x1"}});
    EXPECT_EQ(recorded.nExitStatus, 13u) << recorded.output;

    // The replay gets another seed and no fault but the file, so the name, the target, the limit
    // and the failed reading can match only if they come from the recording.
    const CheckRun replayed = RunCheck(
        "--reads 3 --interval 0",
        {{"DUVANTEL_SIM_SEED", "12345"}, {"DUVANTEL_SIM_FAULTS", "replay=" + path}});
    EXPECT_EQ(replayed.nExitStatus, 13u) << replayed.output;
    EXPECT_EQ(DeliveredLines(replayed), DeliveredLines(recorded)) << FileText(path);

    // After the last recorded reading the first comes again.
    const CheckRun longer = RunCheck(
        "--reads 4 --interval 0",
        {{"DUVANTEL_SIM_SEED", "1"}, {"DUVANTEL_SIM_FAULTS", "replay=" + path}});
    const std::vector<std::string> lines = DeliveredLines(longer);
    // The indexes below count back from the end; in a shorter list the unsigned subtraction would
    // wrap round.
    ASSERT_GE(lines.size(), 8u) << longer.output;
    const std::vector<std::string> first = DeliveredLines(recorded);
    ASSERT_GE(first.size(), 8u);
    // Tick numbers differ between the lines compared, 4 against 1, so only the part from the arrow
    // on counts. A line without an arrow makes substr throw, which fails the test.
    auto afterTick = [](const std::string& line) { return line.substr(line.find(" -> ")); };
    // Each tick gives two lines, one per register. The last two of the longer run are its fourth
    // tick; in the three-tick recording the first tick's lines are sixth and fifth from the end.
    EXPECT_EQ(afterTick(lines[lines.size() - 2]), afterTick(first[first.size() - 6]));
    EXPECT_EQ(afterTick(lines[lines.size() - 1]), afterTick(first[first.size() - 5]));
}

TEST(Recording, AReplayOfAFailedConnectionFailsTheSameWay)
{
    const std::string path = Paths().work + "\\failedopen.rec";
    const CheckRun recorded = RunCheck("--reads 1 --interval 0 --record " + path,
                                       {{"DUVANTEL_SIM_FAULTS", "fail=Open:0x800700AA"}});
    EXPECT_EQ(recorded.nExitStatus, 11u) << recorded.output;
    EXPECT_NE(FileText(path).find("fail Open(0) 0x800700AA"), std::string::npos) << FileText(path);
    // No fail= is given this time: the failure and its code have to come from the file's "fail
    // Open(0)" line.
    const CheckRun replayed = RunCheck("--reads 1 --interval 0",
                                       {{"DUVANTEL_SIM_FAULTS", "replay=" + path}});
    EXPECT_EQ(replayed.Summary(), recorded.Summary());
}

TEST(Recording, ASuccessWithoutItsOutputIsNoRecordedFailure)
{
    // In both cases the run ends with 11, as after a failed Open, yet there is no failure code to
    // record. A "fail " line would make a replay answer with an error that the component never
    // returned.
    for (const char* pszFaults : {"create=null", "device=none"})
    {
        const std::string path = Paths().work + "\\nooutput.rec";
        const CheckRun run = RunCheck("--reads 1 --interval 0 --record " + path,
                                      {{"DUVANTEL_SIM_FAULTS", pszFaults}});
        EXPECT_EQ(run.nExitStatus, 11u) << run.output;
        EXPECT_EQ(FileText(path).find("fail "), std::string::npos) << pszFaults << "\n"
                                                                   << FileText(path);
    }
}

TEST(Recording, AnUnreadableRecordingRefusesTheFaultTextAndTheReportSaysSo)
{
    // The fault text is refused as a whole, as any other bad text, and the
    // simulator then makes no object: it does not pass for a healthy device.
    const CheckRun run = RunCheck(
        "--reads 1 --interval 0",
        {{"DUVANTEL_SIM_FAULTS", "fail=Open; replay=" + Paths().work + "\\nothing.rec"}});
    // The status alone would not prove the refusal: had only the replay part been dropped,
    // fail=Open would still apply and also end in 11. The refusal's own code in the output tells
    // the two apart.
    EXPECT_EQ(run.nExitStatus, 11u) << run.output;
    EXPECT_NE(run.output.find("-> 0xA0040001 SIMULATOR_E_FAULTS_REFUSED"), std::string::npos)
        << run.output;
}
// The recording of a run goes to its file whole, at the end, or not at all:
// the file named may be the one the simulator is replaying, or an earlier
// recording worth keeping.
TEST(Recording, ARecordingOverTheReplayedFileAnswersFromItAndKeepsIt)
{
    const std::string path = Paths().work + "\\replayedover.rec";
    const CheckRun recorded = RunCheck("--reads 1 --interval 0 --record " + path,
                                       {{"DUVANTEL_SIM_FAULTS", "fail=Open:0x800700AA"}});
    ASSERT_EQ(recorded.nExitStatus, 11u) << recorded.output;
    const std::string before = FileText(path);

    // The same file is read by the simulator and named for the new recording. Emptying it at the
    // start of the run would leave the simulator nothing to answer from.
    const CheckRun again = RunCheck("--reads 1 --interval 0 --record " + path,
                                    {{"DUVANTEL_SIM_FAULTS", "replay=" + path}});
    EXPECT_EQ(again.nExitStatus, 11u) << again.output;
    EXPECT_EQ(again.Summary(), recorded.Summary());
    // The bytes can be compared because a failed Open leads to no readings, whose times would
    // differ between runs.
    EXPECT_EQ(FileText(path), before);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>());
}

TEST(Recording, ACheckEndedMidwayLeavesTheEarlierRecordingWhole)
{
    const std::string path = Paths().work + "\\endedmidway.rec";
    const CheckRun recorded = RunCheck("--reads 2 --interval 0 --record " + path,
                                       {{"DUVANTEL_SIM_SEED", "7"}});
    ASSERT_EQ(recorded.nExitStatus, 0u) << recorded.output;
    const std::string before = FileText(path);
    // Makes sure there are readings to lose; otherwise two empty texts would compare equal below.
    ASSERT_NE(before.find("\nreading "), std::string::npos) << before;

    // The run is made long so that it is still going when the awaited text appears. By then it has
    // taken readings, and its seed differs from the first run's, so anything of it written to the
    // file would show.
    const CheckRun ended = RunCheckUntil("--reads 400 --interval 50 --record " + path,
                                         {{"DUVANTEL_SIM_SEED", "8"}}, "ReadRaw(6, &raw) tick 2");
    // This is CheckRun's initial value, kept when the check did not end by itself; a finished run
    // would have replaced it.
    EXPECT_EQ(ended.nExitStatus, 0xFFFFFFFFu) << "the check was not ended midway\n" << ended.output;
    EXPECT_EQ(FileText(path), before);
    // An ended process cannot clean up after itself, so a temporary file created before that
    // moment would still be here.
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>());
}

TEST(Recording, AFileNameOutsideTheAnsiCodePageIsTheFileWritten)
{
    // The name mixes Greek and Japanese letters, so that one ANSI code page is unlikely to hold
    // it, and has a space, which is why the argument is quoted below.
    const std::string path = Paths().work + "\\\u03A9mega \u65E5\u672C.rec";
    const CheckRun run = RunCheck("--reads 1 --interval 0 --record \"" + path + "\"",
                                  {{"DUVANTEL_SIM_SEED", "3"}});
    EXPECT_EQ(run.nExitStatus, 0u) << run.output;
    // FileText opens the same UTF-8 path, so a recording written under an altered name reads as
    // empty here and fails the comparison.
    EXPECT_EQ(FileText(path).rfind("duvantel-recording 2\r\n", 0), 0u)
        << "nothing recorded in " << path;
}
}  // namespace
