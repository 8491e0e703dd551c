// What a device answered, recorded by DuvantelCheck --record, replayed by
// the simulator into DuvantelExample: the program, driven from outside as
// a person would, shows the recorded name and readings in the recorded
// order, from the first again after the last.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CheckProcess.h"
#include "DesktopDriver.h"
#include "device/Temperature.h"
#include "resource.h"

extern std::string programPath;

namespace
{
// The register's raw values, in the order the recording has them.
std::vector<USHORT> RecordedRaw(const std::string& path, int nRegister)
{
    std::vector<USHORT> values;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string key;
        unsigned long nMs = 0;
        int nRecordedRegister = 0;
        unsigned nRaw = 0;
        if (words >> key >> nMs >> nRecordedRegister >> nRaw && key == "reading" &&
            nRecordedRegister == nRegister)
            values.push_back(static_cast<USHORT>(nRaw));
    }
    return values;
}

// The raw values the simulator's trace shows for a register, in order.
std::vector<USHORT> TracedRaw(const std::string& path, int nRegister)
{
    std::vector<USHORT> values;
    std::ifstream file(path);
    std::string line;
    const std::string call = "ReadRaw(" + std::to_string(nRegister) + ") -> S_OK ";
    while (std::getline(file, line))
    {
        const size_t nAt = line.find(call);
        if (nAt != std::string::npos)
            values.push_back(static_cast<USHORT>(std::stoul(line.substr(nAt + call.size()))));
    }
    return values;
}

// The text the program shows for a raw value within its limits, by its own
// conversion and formatting.
std::string ShownText(USHORT nRaw)
{
    CString strText;
    strText.Format("%.1f", static_cast<double>(RawToCelsius(nRaw)));
    return static_cast<LPCSTR>(strText);
}

// The recorded sequence, then its first again.
template <class T>
std::vector<T> OnceRoundAndOneMore(const std::vector<T>& values)
{
    std::vector<T> cycle = values;
    if (!values.empty())
        cycle.push_back(values.front());
    return cycle;
}

// A value box's texts as they change: each new text once.
struct ShownSequence
{
    std::vector<std::string> texts;
    void Sample(const std::string& text)
    {
        if (!text.empty() && (texts.empty() || texts.back() != text))
            texts.push_back(text);
    }
};

TEST(ReplayRoundTrip, TheProgramShowsTheRecordedNameAndReadingsInOrder)
{
    const std::string recording = Paths().work + "\\field.rec";
    const std::string trace = Paths().work + "\\replay.trace";
    ::DeleteFileA(recording.c_str());
    ::DeleteFileA(trace.c_str());

    // The "field" run: a device with a name of its own.
    const CheckRun field = RunCheck("--reads 4 --interval 0 --record " + recording,
                                    {{"DUVANTEL_SIM_SEED", "7"},
                                     {"DUVANTEL_SIM_FAULTS", "name=\"Field unit 7\""},
                                     {"DUVANTEL_SIM_TRACE", ""}});
    ASSERT_EQ(field.nExitStatus, 0u) << field.output;
    const std::vector<USHORT> tobj = RecordedRaw(recording, 7);
    const std::vector<USHORT> tamb = RecordedRaw(recording, 6);
    ASSERT_EQ(tobj.size(), 4u);
    ASSERT_EQ(tamb.size(), 4u);
    std::vector<std::string> tobjTexts, tambTexts;
    for (size_t i = 0; i < tobj.size(); ++i)
    {
        tobjTexts.push_back(ShownText(tobj[i]));
        tambTexts.push_back(ShownText(tamb[i]));
    }
    const std::vector<std::string> expectedTobj = OnceRoundAndOneMore(tobjTexts);
    const std::vector<std::string> expectedTamb = OnceRoundAndOneMore(tambTexts);
    // Each tick must show a new text, or the order could not be seen.
    for (size_t i = 1; i < expectedTobj.size(); ++i)
    {
        ASSERT_NE(expectedTobj[i], expectedTobj[i - 1]) << "the recording repeats a Tobj1 text";
        ASSERT_NE(expectedTamb[i], expectedTamb[i - 1]) << "the recording repeats a Tamb text";
    }

    // At the desk: another seed, and the recording.
    ProgramUnderTest program;
    ASSERT_TRUE(program.Start(programPath, {{"DUVANTEL_SIM_TRACE", trace},
                                            {"DUVANTEL_SIM_SEED", "99"},
                                            {"DUVANTEL_SIM_FAULTS", "replay=" + recording}}));
    HWND hMain = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (hMain = program.FindDialog("DuvantelExample")) != nullptr; }, 30000))
        << "the main dialog did not open";
    BringToFront(hMain);
    ASSERT_TRUE(Answers(hMain)) << "the main dialog does not answer";
    ClickAtCentre(::GetDlgItem(hMain, IDC_CONNECT));
    ASSERT_TRUE(WaitUntil([&] { return ControlText(hMain, IDC_STATUS) != "Disconnected"; }));
    EXPECT_EQ(ControlText(hMain, IDC_STATUS), "Connected to Field unit 7");
    ClickAtCentre(::GetDlgItem(hMain, IDC_START));
    ASSERT_TRUE(WaitUntil([&] { return ControlText(hMain, IDC_START) == "&Stop"; }));
    EXPECT_EQ(ControlText(hMain, IDC_TOBJ1_MAX), "121");

    ShownSequence shownTobj, shownTamb;
    const bool bSeenAll = WaitUntil(
        [&]
        {
            shownTobj.Sample(ControlText(hMain, IDC_TOBJ1_VALUE));
            shownTamb.Sample(ControlText(hMain, IDC_TAMB_VALUE));
            return shownTobj.texts.size() >= expectedTobj.size() &&
                   shownTamb.texts.size() >= expectedTamb.size();
        },
        30000);

    ClickAtCentre(::GetDlgItem(hMain, IDC_START));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(hMain, IDC_START) == "&Start"; }));
    ClickAtCentre(::GetDlgItem(hMain, IDOK));
    EXPECT_TRUE(program.WaitForExit(20000)) << "the program did not end after Close";
    if (program.Running())
        program.Kill();

    ASSERT_TRUE(bSeenAll) << "not every recorded reading was shown";
    shownTobj.texts.resize(expectedTobj.size());
    shownTamb.texts.resize(expectedTamb.size());
    EXPECT_EQ(shownTobj.texts, expectedTobj);
    EXPECT_EQ(shownTamb.texts, expectedTamb);

    // The device answered exactly the recording, in order, round and on.
    std::vector<USHORT> tracedTobj = TracedRaw(trace, 7);
    std::vector<USHORT> tracedTamb = TracedRaw(trace, 6);
    ASSERT_GE(tracedTobj.size(), 5u);
    ASSERT_GE(tracedTamb.size(), 5u);
    for (size_t i = 0; i < tracedTobj.size(); ++i)
        EXPECT_EQ(tracedTobj[i], tobj[i % tobj.size()]) << "Tobj1 read " << i + 1;
    for (size_t i = 0; i < tracedTamb.size(); ++i)
        EXPECT_EQ(tracedTamb[i], tamb[i % tamb.size()]) << "Tamb read " << i + 1;
}
}  // namespace
