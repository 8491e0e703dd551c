// The trace: one flushed line per event, "<pid> <seq> <subject> <event>",
// appended to the file DUVANTEL_SIM_TRACE names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ProgramSession.h"
#include "TraceMatch.h"

namespace
{

// Empty text is refused, so that a subject such as "Module#" without digits doesn't pass. The cast
// matters because isdigit is undefined for negative char values.
bool IsNumber(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool IsSubject(const std::string& subject)
{
    if (subject == "dll")
        return true;
    const char* const kinds[] = {"Factory#", "Module#", "Device#", "Runtime#"};
    for (const char* kind : kinds)
    {
        std::string prefix = kind;
        // The prefix is compared first, so substr starts within the string: "Module#12" leaves
        // "12" and passes, "Module#1a" leaves "1a" and fails.
        if (subject.compare(0, prefix.size(), prefix) == 0 &&
            IsNumber(subject.substr(prefix.size())))
            return true;
    }
    return false;
}

TEST(Trace, EveryLineCarriesProcessSequenceAndSubject)
{
    LoadedSimulator simulator({L"fail=ReadRaw@2x1; name=\"A\\0B\""});
    RunProgramSession(simulator, 3);
    // Unloading before the file is read puts the detach line into it, which the last check expects
    // at the end.
    simulator.Unload();
    std::vector<std::string> lines = simulator.RawTraceLines();
    // Keeps the loop and the front and back calls below from running on an empty or nearly empty
    // trace.
    ASSERT_LT(40u, lines.size());
    const std::string pid = std::to_string(GetCurrentProcessId());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        // Only the first three spaces separate fields, as the event has spaces of its own. "1234 7
        // Module#1 Open(0) -> S_OK" gives process 1234, sequence 7 and subject Module#1.
        size_t first = line.find(' ');
        size_t second = line.find(' ', first + 1);
        size_t third = line.find(' ', second + 1);
        ASSERT_NE(std::string::npos, third) << line;
        EXPECT_EQ(pid, line.substr(0, first)) << line;
        // The sequence starts at 1 and has no gaps, so a lost or reordered line shows up here.
        EXPECT_EQ(std::to_string(i + 1), line.substr(first + 1, second - first - 1)) << line;
        EXPECT_TRUE(IsSubject(line.substr(second + 1, third - second - 1))) << line;
        for (char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not printable ASCII: " << line;
    }
    EXPECT_EQ(0u, WithoutHeads(lines).front().find("dll attach ")) << lines.front();
    EXPECT_EQ(0u, WithoutHeads(lines).back().find("dll detach (FreeLibrary")) << lines.back();
}

// Made on the first use, not while the DLL loads.
void AskForAClassObject(const LoadedSimulator& simulator)
{
    InterfaceHolder<IClassFactory> factory;
    EXPECT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));
}

TEST(Trace, TheAttachLineNamesTheLoadedFile)
{
    LoadedSimulator simulator;
    AskForAClassObject(simulator);
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(simulator.Handle(), path, MAX_PATH);
    std::string expected = "dll attach ";
    for (const wchar_t* p = path; *p; ++p)
        expected += static_cast<char>(*p);
    EXPECT_EQ(expected, simulator.TraceLines().at(0));
}

// Reads the file between calls while the DLL stays loaded, so a line held back in a buffer until
// unload would be noticed. Failing calls are included, since they must be written just as
// promptly.
TEST(Trace, EachLineIsInTheFileOnceTheCallReturns)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    // Making a module goes through a temporary factory, whose end is the last event before
    // CreateModule returns.
    EXPECT_EQ("Factory#1 destroyed", simulator.TraceLines().back());
    module->Open(0);
    EXPECT_EQ("Module#1 Open(0) -> S_OK", simulator.TraceLines().back());
    module->Configure(0);
    EXPECT_EQ("Module#1 Configure(0) -> E_INVALIDARG", simulator.TraceLines().back());
    module->ReadRaw(7, nullptr);
    EXPECT_EQ("Module#1 ReadRaw(7) -> E_POINTER", simulator.TraceLines().back());
    module.Clear();
    EXPECT_EQ("Module#1 destroyed", simulator.TraceLines().back());
}

TEST(Trace, LoadsAppendToTheSameFile)
{
    wchar_t directory[MAX_PATH] = L"";
    wchar_t file[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, directory);
    GetTempFileNameW(directory, L"sim", 0, file);
    {
        SimulatorSettings settings;
        settings.tracePath = file;
        LoadedSimulator first(settings);
        AskForAClassObject(first);
        first.Unload();
        LoadedSimulator second(settings);
        AskForAClassObject(second);
        second.Unload();
    }
    std::vector<std::string> lines = WithoutHeads(ReadLines(file));
    DeleteFileW(file);
    EXPECT_EQ(2u, LinesStartingWith(lines, "dll attach ").size());
    EXPECT_TRUE(TraceContainsInOrder(
        lines, {"dll attach *", "dll detach (FreeLibrary, objects 0, locks 0)", "dll attach *",
                "dll detach (FreeLibrary, objects 0, locks 0)"}));
}

TEST(Trace, AnUnwritableTraceFileLeavesTheDeviceWorking)
{
    SimulatorSettings settings;
    // The folders don't exist, so the file can't be created. The session must succeed regardless,
    // and reading the trace gives no lines.
    settings.tracePath = L"Z:\\no such folder\\of the simulator\\trace.txt";
    LoadedSimulator simulator(settings);
    SessionRecord record = RunProgramSession(simulator, 2);
    EXPECT_TRUE(record.AllSucceeded());
    EXPECT_TRUE(simulator.RawTraceLines().empty());
}

TEST(Trace, WithoutTheVariableNothingIsTracedAndAllWorks)
{
    SimulatorSettings settings;
    settings.trace = false;
    LoadedSimulator simulator(settings);
    SessionRecord record = RunProgramSession(simulator, 2);
    EXPECT_TRUE(record.AllSucceeded());
}

// Under Wine a Unix path works as well: it is taken as a path under Z:.
TEST(Trace, AUnixPathIsTakenAsAPathUnderZ)
{
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    auto unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        GTEST_SKIP() << "not running under Wine";
    // Beside the DLL, which the command line names by its Unix path (Wine's
    // own Unix name of the temporary folder goes through dosdevices/c:,
    // whose ':' no Windows path may hold).
    const std::wstring& dll = SimulatorPath();
    ASSERT_EQ(0u, dll.find(L"Z:\\")) << "the DLL is not given by its Unix path";
    const std::wstring file = dll.substr(0, dll.rfind(L'\\') + 1) + L"trace-" +
                              std::to_wstring(GetCurrentProcessId()) + L".txt";
    std::wstring unixPath = file.substr(2);
    for (wchar_t& c : unixPath)
        c = c == L'\\' ? L'/' : c;
    {
        SimulatorSettings settings;
        settings.tracePath = unixPath.c_str();
        LoadedSimulator simulator(settings);
        AskForAClassObject(simulator);
    }
    std::vector<std::string> lines = WithoutHeads(ReadLines(file));
    DeleteFileW(file.c_str());
    EXPECT_EQ(1u, LinesStartingWith(lines, "dll attach ").size());
}

}  // namespace
