// replay=FILE answers what a recording of DuvantelCheck holds, and leak=...
// keeps an object alive, as README.md says.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ProgramSession.h"
#include "TraceMatch.h"

namespace {

// A recording in the temporary folder; its Windows path.
std::wstring WriteRecording(const wchar_t* name, const std::string& text)
{
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file << text;
    return path;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

constexpr char kRecording[] =
    "duvantel-recording 1\r\n"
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
    "fail Halt(0) 0x80070015\r\n";

TEST(Replay, AnswersTheRecordingInOrderAndFromTheFirstAgain)
{
    std::wstring faults = L"replay=" + WriteRecording(L"answers.rec", kRecording);
    LoadedSimulator simulator({faults.c_str(), L"99"});
    SessionRecord record = RunProgramSession(simulator, 3);

    EXPECT_EQ(std::wstring(L"Bench \u00E9") + L'\0' + L"x \"7\"", record.name);
    EXPECT_EQ(VT_BSTR, record.scanType);
    EXPECT_EQ("ABC", record.scanBytes);
    EXPECT_EQ((std::vector<HRESULT>{S_OK}), record.Results("SelectTarget")) << "the first byte is the target";
    EXPECT_EQ(-5.5f, record.limits[0]);
    EXPECT_TRUE(std::isnan(record.limits[1]));
    EXPECT_EQ(0.0f, record.limits[2]);
    EXPECT_EQ(40.0999985f, record.limits[3]);
    // Tobj1: 15000, the failure, 15000 again; Tamb: 14000, 14100, 14000.
    EXPECT_EQ((std::vector<HRESULT>{S_OK, S_OK, kNotConnected, S_OK, S_OK, S_OK}), record.Results("ReadRaw"));
    EXPECT_EQ((std::vector<USHORT>{15000, 15000}), record.tobj1Raw);
    EXPECT_EQ((std::vector<USHORT>{14000, 14100, 14000}), record.tambRaw);
    EXPECT_EQ((std::vector<HRESULT>{kNotReady}), record.Results("Halt"));
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Module#1 Scan(2) -> S_OK found 1, VT_BSTR 3 bytes 41 42 43 (replayed)",
                                      "Module#1 ReadRaw(7) -> S_OK 15000 (26.85 C, tick 0, replayed)",
                                      "Module#1 ReadRaw(7) -> 0x8007048F (replayed)"}));
}

TEST(Replay, LaterClausesWinOverTheRecordingAndItOverEarlierOnes)
{
    std::wstring path = WriteRecording(L"order.rec", kRecording);
    std::wstring faults = L"name=\"Before\"; tambmax=1; replay=" + path + L"; tobj1=30; target=0x44";
    LoadedSimulator simulator({faults.c_str()});
    SessionRecord record = RunProgramSession(simulator, 2);
    EXPECT_EQ(L"Bench \u00E9" + std::wstring(1, L'\0') + L"x \"7\"", record.name);
    EXPECT_EQ(40.0999985f, record.limits[3]);
    EXPECT_EQ("D", record.scanBytes) << "target= after the replay gives the scan its own byte";
    ASSERT_EQ(2u, record.tobj1Raw.size());
    EXPECT_EQ(record.tobj1Raw[0], record.tobj1Raw[1]) << "tobj1=30 after the replay";
    EXPECT_NEAR(30.0, Celsius(record.tobj1Raw[0]), 0.01);
    EXPECT_EQ((std::vector<USHORT>{14000, 14100}), record.tambRaw);
}

TEST(Replay, AQuotedOrUnixPathIsRead)
{
    std::wstring path = WriteRecording(L"quoted path;x.rec", kRecording);
    std::wstring quoted = L"replay=\"" + path + L"\"";
    LoadedSimulator simulator({quoted.c_str()});
    EXPECT_EQ("ABC", RunProgramSession(simulator, 1).scanBytes);
}

struct BadRecording
{
    const char* text;
    const char* reason;  // after "replay: line N of "<path>": "
};

const BadRecording kBadRecordings[] = {
    {"", "line 0 of \"%s\": the file is empty"},
    {"duvantel-recording 2\n", "line 1 of \"%s\": expected the first line \"duvantel-recording 1\""},
    {"duvantel-recording 1\nname Bench\n", "line 2 of \"%s\": a name is null or a text in double quotes"},
    {"duvantel-recording 1\nscan 5\n", "line 2 of \"%s\": scan bytes are two hex digits each, not \"5\""},
    {"duvantel-recording 1\nlimit 3 1\n", "line 2 of \"%s\": expected a value number 2, 1, 20 or 21, not 3"},
    {"duvantel-recording 1\nlimit 2 warm\n",
     "line 2 of \"%s\": expected a limit (a number, nan, inf or -inf), not \"warm\""},
    {"duvantel-recording 1\nreading 1 8 100\n", "line 2 of \"%s\": expected register 7 or 6, not \"8\""},
    {"duvantel-recording 1\nreading 1 7 70000\n", "line 2 of \"%s\": expected a raw value 0..65535, not \"70000\""},
    {"duvantel-recording 1\nreading 1 7 fail 0x1\n",
     "line 2 of \"%s\": \"0x1\" is not a failure code (the top bit must be set)"},
    {"duvantel-recording 1\nfail Opn 0x80004005\n", "line 2 of \"%s\": unknown operation \"Opn\""},
    {"duvantel-recording 1\nfail Activate(1) 0x80004005\n",
     "line 2 of \"%s\": expected OPERATION(ARGUMENT), not \"Activate(1)\""},
    {"duvantel-recording 1\n\n# fine\ntemperature 20\n",
     "line 4 of \"%s\": unknown line \"temperature\" (known: name scan limit reading fail)"},
};

TEST(Replay, ABadRecordingIsRefusedWithItsReasonAndTheDeviceIsHealthy)
{
    for (const BadRecording& bad : kBadRecordings) {
        std::wstring path = WriteRecording(L"bad.rec", bad.text);
        std::wstring faults = L"replay=" + path;
        LoadedSimulator simulator({faults.c_str()});
        SessionRecord record = RunProgramSession(simulator, 1);
        EXPECT_TRUE(record.AllSucceeded()) << bad.text;
        EXPECT_EQ(std::wstring(kDeviceName), record.name) << bad.text;
        char reason[512];
        std::snprintf(reason, sizeof reason, bad.reason, Narrow(path).c_str());
        std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(), "dll faults error: ");
        ASSERT_EQ(1u, lines.size()) << bad.text;
        EXPECT_NE(std::string::npos, lines[0].find(std::string(": replay: ") + reason)) << lines[0];
    }
}

TEST(Replay, AMissingRecordingIsRefused)
{
    LoadedSimulator simulator({L"replay=Z:\\no\\such\\recording.rec"});
    std::vector<std::string> lines = LinesStartingWith(simulator.TraceLines(), "dll faults error: ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("replay: cannot read the recording \"Z:\\no\\such\\recording.rec\""))
        << lines[0];
}

// The caller's last Release leaves a count of 1, and the object lives on
// until the test gives back the reference the object kept.
TEST(Leak, AnObjectCanKeepAReferenceToItself)
{
    {
        LoadedSimulator simulator({L"leak=module"});
        InterfaceHolder<IModule> module;
        ASSERT_EQ(S_OK, simulator.CreateModule(module));
        IModule* leaked = module.Get();
        EXPECT_EQ(1u, module.Clear());
        EXPECT_FALSE(TraceContainsInOrder(simulator.TraceLines(), {"Module#1 destroyed"}));
        EXPECT_EQ(S_FALSE, simulator.CanUnloadNow());
        EXPECT_EQ(0u, leaked->Release());
    }
    {
        LoadedSimulator simulator({L"leak=runtime"});
        InterfaceHolder<IModuleRuntime> runtime;
        ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
        IModuleRuntime* leaked = runtime.Get();
        EXPECT_EQ(1u, runtime.Clear());
        EXPECT_EQ(0u, leaked->Release());
    }
    {
        LoadedSimulator simulator({L"leak=device"});
        InterfaceHolder<IModule> module;
        ASSERT_EQ(S_OK, simulator.CreateModule(module));
        ASSERT_EQ(S_OK, module->Open(0));
        ASSERT_EQ(S_OK, module->Configure(10000));
        InterfaceHolder<IUnknown> device;
        ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
        IUnknown* leaked = device.Get();
        EXPECT_EQ(1u, device.Clear());
        EXPECT_EQ(0u, module.Clear()) << "only the device object leaks";
        EXPECT_EQ(0u, leaked->Release());
    }
}

}  // namespace
