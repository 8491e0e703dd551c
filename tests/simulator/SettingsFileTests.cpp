// The files that the simulator's settings name: nothing is opened while the
// DLL loads; a trace or a recording is a plain local file, named without
// anything that would make the path mean another file; and what the trace
// shows of a text from outside is inert for a shell or cmd.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LoadedSimulator.h"
#include "TraceMatch.h"

namespace
{

std::string Contents(const std::wstring& path)
{
    std::string text;
    for (const std::string& line : ReadLines(path))
        text += line + "\n";
    return text;
}

void WriteFile(const std::wstring& path, const std::string& text)
{
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << text;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The first use of the DLL, as COM makes it.
void AskForAClassObject(const LoadedSimulator& simulator)
{
    InterfaceHolder<IClassFactory> factory;
    EXPECT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));
}

// A folder of the test's own in the temporary folder, with a file that a
// path must not reach, removed at the end.
class Scratch
{
public:
    Scratch()
    {
        m_folder = NewTemporaryFile();
        DeleteFileW(m_folder.c_str());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CreateDirectoryW((m_folder + L"\\sub").c_str(), nullptr);
        WriteFile(Target(), kTargetText);
        m_copy = m_folder + L"\\copy.txt";
        WriteFile(m_copy, kTargetText);
    }
    ~Scratch()
    {
        for (const wchar_t* name : {L"\\target.txt", L"\\link.txt", L"\\sub\\trace.txt",
                                    L"\\trace.txt", L"\\recording.rec", L"\\copy.txt"})
            DeleteFileW((m_folder + name).c_str());
        RemoveDirectoryW((m_folder + L"\\sub").c_str());

        RemoveDirectoryW(m_folder.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::wstring& Folder() const { return m_folder; }
    std::wstring Target() const { return m_folder + L"\\target.txt"; }
    bool TargetUnchanged() const { return Contents(Target()) == Contents(m_copy); }

    static constexpr char kTargetText[] = "[fonts]\r\n; a file the settings must not reach\r\n";

private:
    std::wstring m_folder;
    std::wstring m_copy;
};

TEST(SettingsFiles, LoadingTheDllOpensNoTraceUntilItsFirstUse)
{
    Scratch scratch;
    const std::wstring trace = scratch.Folder() + L"\\trace.txt";
    SimulatorSettings settings;
    settings.tracePath = trace.c_str();
    LoadedSimulator simulator(settings);
    ASSERT_TRUE(simulator.Loaded());
    EXPECT_FALSE(Exists(trace)) << "the trace was opened while the DLL loaded";
    AskForAClassObject(simulator);
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(), {"dll attach *", "dll seed 1", "dll faults none",
                                 "dll DllGetClassObject(CLSID_Module, IClassFactory) -> S_OK *"}));
}

// A trace path that names a file, but not as a plain local path: the file
// it would reach stays as it was, and the device still works, untraced.
struct RefusedTrace
{
    const char* name;
    std::wstring (*path)(const Scratch&);
};

const RefusedTrace kRefusedTraces[] = {
    {"ParentFolder", [](const Scratch& s) { return s.Folder() + L"\\sub\\..\\target.txt"; }},
    {"ParentFolderWithSlashes",
     [](const Scratch& s) { return s.Folder() + L"/sub/../target.txt"; }},
    {"Win32FilePrefix", [](const Scratch& s) { return L"\\\\?\\" + s.Target(); }},
    {"DevicePrefix", [](const Scratch& s) { return L"\\\\.\\" + s.Target(); }},
    {"UncOfTheLocalMachine", [](const Scratch& s)
     { return L"\\\\localhost\\" + s.Target().substr(0, 1) + L"$" + s.Target().substr(2); }},
    {"ATrailingDot", [](const Scratch& s) { return s.Target() + L"."; }},
    {"AStream", [](const Scratch& s) { return s.Target() + L":log"; }},
    {"ARelativePath", [](const Scratch&) { return std::wstring(L"target.txt"); }},
    {"ADriveRelativePath",
     [](const Scratch& s) { return s.Target().substr(0, 2) + L"target.txt"; }},
    {"AFolder", [](const Scratch& s) { return s.Folder() + L"\\sub"; }},
    {"AHardLinkToAnotherFile",
     [](const Scratch& s)
     {
         const std::wstring link = s.Folder() + L"\\link.txt";
         CreateHardLinkW(link.c_str(), s.Target().c_str(), nullptr);
         return link;
     }},
};

class ARefusedTracePath : public testing::TestWithParam<RefusedTrace>
{
};

TEST_P(ARefusedTracePath, ReachesNoFileAndTheDeviceWorks)
{
    Scratch scratch;
    const std::wstring path = GetParam().path(scratch);
    {
        SimulatorSettings settings;
        settings.tracePath = path.c_str();
        LoadedSimulator simulator(settings);
        InterfaceHolder<IModule> module;
        EXPECT_EQ(S_OK, simulator.CreateModule(module));
        EXPECT_EQ(S_OK, module->Open(0));
    }
    EXPECT_TRUE(scratch.TargetUnchanged())
        << "the trace reached it: " << Contents(scratch.Target());
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, ARefusedTracePath, testing::ValuesIn(kRefusedTraces),
                         [](const testing::TestParamInfo<RefusedTrace>& row)
                         { return std::string(row.param.name); });

// A folder that is a link: Wine makes the profile's Desktop a Unix link to
// the home folder, and reports it as a reparse point, as Windows reports a
// junction. The trace is not made through it.
TEST(SettingsFiles, ATracePathThroughAFolderLinkIsNotFollowed)
{
    wchar_t profile[MAX_PATH] = L"";
    ASSERT_NE(0u, GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH));
    const std::wstring desktop = std::wstring(profile) + L"\\Desktop";
    const DWORD attributes = GetFileAttributesW(desktop.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "the profile's Desktop is no link here";
    const std::wstring trace = desktop + L"\\simulator-trace-" +
                               std::to_wstring(GetCurrentProcessId()) + L".txt";
    {
        SimulatorSettings settings;
        settings.tracePath = trace.c_str();
        LoadedSimulator simulator(settings);
        AskForAClassObject(simulator);
    }
    EXPECT_FALSE(Exists(trace)) << "the trace was made through the link";
    DeleteFileW(trace.c_str());
}

constexpr char kRecording[] = "duvantel-recording 2\r\nname \"Replayed\"\r\nend 1\r\n";

// replay=FILE by a path that is not a plain local one: refused as a whole
// text, so no object is made.
TEST(SettingsFiles, ARecordingByAPathThroughAParentFolderIsRefused)
{
    Scratch scratch;
    WriteFile(scratch.Folder() + L"\\recording.rec", kRecording);
    const std::wstring faults = L"replay=" + scratch.Folder() + L"\\sub\\..\\recording.rec";
    LoadedSimulator simulator({faults.c_str()});
    InterfaceHolder<IModule> module;
    EXPECT_EQ(static_cast<HRESULT>(0xA0040001), simulator.CreateModule(module));
    const std::vector<std::string> refusals = LinesStartingWith(simulator.TraceLines(),
                                                                "dll faults error: clause 1 ");
    ASSERT_EQ(1u, refusals.size());
    EXPECT_NE(std::string::npos, refusals[0].find(": replay: cannot read the recording \""))
        << refusals[0];
    EXPECT_NE(std::string::npos,
              refusals[0].find("\": it has a component \"..\" (\".\" and \"..\" are refused); "
                               "creation fails with SIMULATOR_E_FAULTS_REFUSED"))
        << refusals[0];
}

TEST(SettingsFiles, TheSameRecordingByItsPlainPathIsReplayed)
{
    Scratch scratch;
    WriteFile(scratch.Folder() + L"\\recording.rec", kRecording);
    const std::wstring faults = L"replay=" + scratch.Folder() + L"\\recording.rec";
    LoadedSimulator simulator({faults.c_str()});
    InterfaceHolder<IModule> module;
    EXPECT_EQ(S_OK, simulator.CreateModule(module));
}

// Texts from outside, each with what a shell or cmd acts on: none of it
// reaches the trace as it is, whether the text is accepted or refused.
struct OutsideText
{
    const char* name;
    const wchar_t* faults;
    const char* recording;  // written to a file that the faults name as %s
};

const OutsideText kOutsideTexts[] = {
    {"AnAcceptedFaultText", L"name=\"&calc|%PATH%^$(id)`id`!v!\"", nullptr},
    {"ARefusedFaultText", L"fail=Open&calc|%PATH%^$(id)`id`!v!", nullptr},
    {"AnUnknownKey", L"&calc|%PATH%^$(id)`id`!v!=1", nullptr},
    {"ARecordingsBadLine", L"replay=%s",
     "duvantel-recording 2\r\n&calc|%PATH%^$(id)`id`!v! \"x\"\r\nend 1\r\n"},
    {"ARecordingsName", L"replay=%s",
     "duvantel-recording 2\r\nname \"&calc|%PATH%^$(id)`id`!v!\"\r\nend 1\r\n"},
};

class AnOutsideText : public testing::TestWithParam<OutsideText>
{
};

TEST_P(AnOutsideText, ReachesTheTraceInert)
{
    Scratch scratch;
    std::wstring faults = GetParam().faults;
    if (GetParam().recording)
    {
        const std::wstring recording = scratch.Folder() + L"\\recording.rec";
        WriteFile(recording, GetParam().recording);
        faults.replace(faults.find(L"%s"), 2, recording);
    }
    LoadedSimulator simulator({faults.c_str()});
    InterfaceHolder<IModule> module;
    if (SUCCEEDED(simulator.CreateModule(module)))
    {
        module->Open(0);
    }
    const std::vector<std::string> lines = simulator.TraceLines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(std::string::npos, line.find_first_of("&|%^$`!")) << line;
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, AnOutsideText, testing::ValuesIn(kOutsideTexts),
                         [](const testing::TestParamInfo<OutsideText>& row)
                         { return std::string(row.param.name); });

}  // namespace
