// Each fault of DUVANTEL_SIM_FAULTS does what README.md says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ModuleSteps.h"
#include "ProgramSession.h"
#include "TraceMatch.h"

namespace
{

// Joins the results into one text of eight-digit hex codes, so that a failed comparison shows both
// whole sequences at once: {S_OK, E_FAIL} becomes "00000000 80004005". A missing or extra call
// changes the text as well, so the callers need no separate check of the count.
std::string Codes(const std::vector<HRESULT>& results)
{
    std::string text;
    for (HRESULT hr : results)
    {
        // A space, eight digits and the terminator take ten bytes. The space is written before
        // each code but the first.
        char code[16];
        std::snprintf(code, sizeof code, "%s%08lX", text.empty() ? "" : " ",
                      static_cast<unsigned long>(hr));
        text += code;
    }
    return text;
}

// Every operation can be named, and only the named one fails.
TEST(Faults, EveryOperationCanBeMadeToFail)
{
    const char* const operations[] = {"CreateModule",   "Open",    "Configure",    "GetDevice",
                                      "GetName",        "Scan",    "SelectTarget", "Activate",
                                      "GetConfigValue", "ReadRaw", "Halt",         "Close",
                                      "CreateRuntime",  "Shutdown"};
    // Differs from E_FAIL, which a rule without a code gives, so finding it proves that the code
    // in the text was used. The top bit is set, as a failure code needs.
    constexpr HRESULT kInjected = static_cast<HRESULT>(0xA0041234);
    for (const char* operation : operations)
    {
        std::wstring faults = L"fail=";
        faults += std::wstring(operation, operation + std::strlen(operation));
        // @1x1 limits the rule to the first call, so the later calls of the same operation show
        // that it stops again.
        faults += L"@1x1:0xA0041234";
        LoadedSimulator simulator({faults.c_str()});
        SessionRecord record = RunProgramSession(simulator, 2);
        std::vector<HRESULT> results = record.Results(operation);
        // Has to stop the test here, because results[0] is read next.
        ASSERT_FALSE(results.empty()) << operation;
        EXPECT_EQ(kInjected, results[0]) << operation;
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(S_OK, results[i]) << operation << " call " << i + 1;
        // The same code on another operation would mean that the rule reached beyond the name it
        // was given.
        for (const RecordedCall& call : record.calls)
        {
            if (call.operation != operation && call.hr == kInjected)
                ADD_FAILURE() << operation << ": " << call.operation << " failed too";
        }
        std::string accepted = "dll faults \"" + std::string(faults.begin(), faults.end()) +
                               "\" accepted";
        EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(), {accepted})) << operation;
        // Counted over the whole trace: the rule may fire once, so a second marked line would be a
        // failure that the checks on the session's results had missed.
        int injectedLines = 0;
        for (const std::string& line : simulator.TraceLines())
            injectedLines += line.find(" -> 0xA0041234 [injected]") != std::string::npos;
        EXPECT_EQ(1, injectedLines) << operation;
    }
}

// When a rule fires: always, from the Nth call, for N calls; only the calls
// with its argument count when it names one.
struct ScheduleCase
{
    const wchar_t* faults;
    std::vector<LONG> registers;  // ReadRaw calls, in order
    // One result for each entry of registers, in the same order.
    std::vector<HRESULT> expected;
};

// Calls are counted from 1, and @2x2 covers calls 2 and 3. With an argument only the matching
// calls count: the reads of 6 are calls 2, 4 and 6, so ReadRaw(6)@2 starts at call 4 and goes on
// to call 6, while the reads of 7 succeed. Each rule keeps its own count, which includes calls
// another rule has failed: @4x1 still means the fourth read after @2x1 has fired. Where two rules
// match the same call, the earlier one in the text gives the code. Empty clauses and blanks around
// the parts are skipped.
const ScheduleCase kSchedules[] = {
    {L"fail=ReadRaw", {7, 6, 7, 6}, {E_FAIL, E_FAIL, E_FAIL, E_FAIL}},
    {L"fail=readraw@3", {7, 6, 7, 6, 7}, {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
    {L"fail=ReadRaw@2x2", {7, 6, 7, 6, 7}, {S_OK, E_FAIL, E_FAIL, S_OK, S_OK}},
    {L"fail=ReadRaw(6)@2", {7, 6, 7, 6, 7, 6}, {S_OK, S_OK, S_OK, E_FAIL, S_OK, E_FAIL}},
    {L"fail=ReadRaw(0x7)@1x1:E_ACCESSDENIED", {7, 6, 7}, {E_ACCESSDENIED, S_OK, S_OK}},
    {L"fail=ReadRaw@2x1; fail=ReadRaw@4x1:E_ABORT",
     {7, 6, 7, 6, 7},
     {S_OK, E_FAIL, S_OK, E_ABORT, S_OK}},
    {L"fail=ReadRaw:0x8000FFFF; fail=ReadRaw:E_ABORT", {7, 6}, {E_UNEXPECTED, E_UNEXPECTED}},
    {L" ; fail = ReadRaw@1x1 ; ; ", {7, 6}, {E_FAIL, S_OK}},
};

// Loads the DLL anew for each row, since the fault text is read once per load. The expected
// results hold only while MakeActivatedModule makes no ReadRaw call of its own: one extra read
// would shift the counts in the table.
TEST(Faults, RulesFireOnTheCallsTheyName)
{
    for (const ScheduleCase& c : kSchedules)
    {
        LoadedSimulator simulator({c.faults});
        InterfaceHolder<IModule> module;
        ASSERT_TRUE(MakeActivatedModule(simulator, module));
        std::vector<HRESULT> results;
        for (LONG reg : c.registers)
        {
            USHORT raw = 0;
            results.push_back(module->ReadRaw(reg, &raw));
        }
        EXPECT_EQ(Codes(c.expected), Codes(results))
            << std::string(c.faults, c.faults + wcslen(c.faults));
    }
}

// The session asks for the values 2, 1, 20 and 21 in that order, so the rule for 20 hits the third
// call. The S_OK after it shows that the session carries on after a failed value.
TEST(Faults, ASelectedConfigValueFailsAlone)
{
    LoadedSimulator simulator({L"fail=GetConfigValue(20)"});
    SessionRecord record = RunProgramSession(simulator, 1);
    EXPECT_EQ(Codes({S_OK, S_OK, E_FAIL, S_OK}), Codes(record.Results("GetConfigValue")));
}

struct ScanCase
{
    const wchar_t* faults;
    // The type the variant must have after Scan. It also decides which member of the variant the
    // test reads.
    VARTYPE type;
    // The whole expected trace line, which doubles as the message that tells the rows apart when a
    // check fails.
    const char* trace;
    int bytes;  // SysStringByteLen of a VT_BSTR; -1 for a null string
};

// Apart from scan=none, each row still reports one device found, so a caller that trusts the count
// alone would go on to read a string that is empty, null or not there. The 90 in the last two
// lines is the value of kTarget.
const ScanCase kScanCases[] = {
    {L"scan=empty", VT_BSTR, "Module#1 Scan(2) -> S_OK found 1, VT_BSTR 0 bytes", 0},
    {L"scan=null", VT_BSTR, "Module#1 Scan(2) -> S_OK found 1, VT_BSTR null", -1},
    {L"scan=none", VT_EMPTY, "Module#1 Scan(2) -> S_OK found 0, VT_EMPTY", 0},
    {L"scan=i4", VT_I4, "Module#1 Scan(2) -> S_OK found 1, VT_I4 90", 0},
    {L"scan=UI1", VT_UI1, "Module#1 Scan(2) -> S_OK found 1, VT_UI1 90", 0},
};

TEST(Faults, ScanCanDeliverAnEmptyStringOrAnotherType)
{
    for (const ScanCase& c : kScanCases)
    {
        LoadedSimulator simulator({c.faults});
        InterfaceHolder<IModule> module;
        ASSERT_TRUE(MakeConnectedModule(simulator, module));
        VariantHolder targets;
        // The count is checked through the trace line, which prints it as "found 0" or "found 1".
        BYTE found = 0;
        ASSERT_EQ(S_OK, module->Scan(&found, 2, targets.Put()));
        EXPECT_EQ(c.type, targets->vt) << c.trace;
        // SysStringByteLen returns 0 for a null BSTR as well as for an empty one, so the null case
        // has to be checked by its pointer.
        if (c.type == VT_BSTR && c.bytes < 0)
        {
            EXPECT_EQ(nullptr, targets->bstrVal);
        }
        else if (c.type == VT_BSTR)
        {
            EXPECT_EQ(static_cast<UINT>(c.bytes), SysStringByteLen(targets->bstrVal));
        }
        else if (c.type == VT_I4)
        {
            EXPECT_EQ(kTarget, targets->lVal);
        }
        else if (c.type == VT_UI1)
        {
            EXPECT_EQ(kTarget, targets->bVal);
        }
        EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(), {c.trace}));
    }
}

// Moves the simulated device to another address, so that the usual kTarget is refused. The session
// can then succeed only by selecting the address its scan reported.
TEST(Faults, AnotherTargetAddressIsReportedAndAcceptedAlone)
{
    LoadedSimulator simulator({L"target=0x41"});
    {
        // Released at the end of the block, before the session creates a module of its own from
        // the same loaded DLL.
        InterfaceHolder<IModule> module;
        ASSERT_TRUE(MakeConnectedModule(simulator, module));
        EXPECT_EQ(E_INVALIDARG, module->SelectTarget(kTarget));
        EXPECT_EQ(S_OK, module->SelectTarget(0x41));
    }
    SessionRecord record = RunProgramSession(simulator, 1);
    EXPECT_TRUE(record.AllSucceeded());
    // The scan delivers the address as a byte, and 0x41 is the letter A.
    EXPECT_EQ("A", record.scanBytes);
}

TEST(Faults, GetDeviceCanGiveNoObject)
{
    LoadedSimulator simulator({L"device=none"});
    InterfaceHolder<IModule> module;
    ASSERT_TRUE(MakeConnectedModule(simulator, module));
    // Starts as a value that is not null, so that the check below proves the call wrote the null
    // itself. It is a plain pointer because a holder would try to release the 1 if the call left
    // it alone.
    IUnknown* device = reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(1));
    EXPECT_EQ(S_OK, module->GetDevice(&device));
    EXPECT_EQ(nullptr, device);
    EXPECT_TRUE(
        TraceContainsInOrder(simulator.TraceLines(), {"Module#1 GetDevice() -> S_OK null"}));
}

TEST(Faults, GetDeviceCanGiveAnObjectWithoutIdentity)
{
    // The inner block releases the holders in reverse order: unknown, identity, device, then
    // module. CanUnloadNow can answer S_OK only after that, and the trace can show the device's
    // count reaching 0.
    LoadedSimulator simulator({L"device=noidentity"});
    {
        InterfaceHolder<IModule> module;
        ASSERT_TRUE(MakeConnectedModule(simulator, module));
        InterfaceHolder<IUnknown> device;
        ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
        ASSERT_TRUE(device);
        InterfaceHolder<IModuleIdentity> identity;
        EXPECT_EQ(E_NOINTERFACE, device->QueryInterface(IID_IModuleIdentity, identity.PutVoid()));
        // A failed QueryInterface must leave a null pointer; otherwise the holder would release an
        // object it never got.
        EXPECT_FALSE(identity);
        InterfaceHolder<IUnknown> unknown;
        // Shows that only the identity interface is refused and the object otherwise answers as a
        // COM object should.
        EXPECT_EQ(S_OK, device->QueryInterface(IID_IUnknown, unknown.PutVoid()));
    }
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Module#1 GetDevice() -> S_OK Device#1",
                                      "Device#1 QueryInterface(IModuleIdentity) -> E_NOINTERFACE",
                                      "Device#1 QueryInterface(IUnknown) -> S_OK",
                                      "Device#1 Release -> 0", "Device#1 destroyed"}));
}

struct NameCase
{
    const wchar_t* faults;
    // Tells a null name from an empty one, since the name field is empty in both rows.
    bool null;
    // A wstring, not a pointer, because one of the names contains a NUL and needs its length kept.
    std::wstring name;
    const char* trace;
};

const NameCase kNameCases[] = {
    {L"name=null", true, L"", "Device#1 GetName() -> S_OK null"},
    {L"name=empty", false, L"", "Device#1 GetName() -> S_OK \"\""},
    {L"name=\"Caf\\u00E9 \\u0422\\u0435\\u0441\\u0442\"", false,
     L"Caf\u00e9 \u0422\u0435\u0441\u0442",
     "Device#1 GetName() -> S_OK \"Caf\\u00E9 \\u0422\\u0435\\u0441\\u0442\""},
    {L"name=\"Probe\\0hidden\"", false, std::wstring(L"Probe\0hidden", 12),
     "Device#1 GetName() -> S_OK \"Probe\\u0000hidden\""},
    {L"name=\"a;b \\\"c\\\" \\\\ d\"", false, L"a;b \"c\" \\ d",
     "Device#1 GetName() -> S_OK \"a;b \\u0022c\\u0022 \\\\ d\""},
    // What a shell or cmd would act on, in a trace named x.cmd or x.sh.
    {L"name=\"x\\\" & calc | %PATH% ^ $(id) `id` <in >out !v! 'q'\"", false,
     L"x\" & calc | %PATH% ^ $(id) `id` <in >out !v! 'q'",
     "Device#1 GetName() -> S_OK \"x\\u0022 \\u0026 calc \\u007C \\u0025PATH\\u0025 \\u005E "
     "\\u0024(id) \\u0060id\\u0060 \\u003Cin \\u003Eout \\u0021v\\u0021 \\u0027q\\u0027\""},
    {L"name=\"null\"", false, L"null", "Device#1 GetName() -> S_OK \"null\""},
};

// Runs the session with no samples, as the name is read without them. The calls must succeed in
// each row: the odd name comes with S_OK, not with an error code.
TEST(Faults, TheDeviceNameCanBeNullEmptyNonAsciiOrHoldANul)
{
    for (const NameCase& c : kNameCases)
    {
        LoadedSimulator simulator({c.faults});
        SessionRecord record = RunProgramSession(simulator, 0);
        EXPECT_TRUE(record.AllSucceeded()) << c.trace;
        EXPECT_EQ(c.null, record.nameNull) << c.trace;
        EXPECT_EQ(c.name, record.name) << c.trace;
        EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(), {c.trace}));
    }
}

struct ChannelCase
{
    const wchar_t* faults;
    double tobj1, tamb;  // NaN: the usual figures, within the limits
};

// NaN compares unequal even to itself, so the test below asks std::isnan instead of comparing with
// this constant.
const double kUsual = std::nan("");

const ChannelCase kChannelCases[] = {
    {L"tobj1=150", 150.0, kUsual},
    {L"tamb=-40.5", kUsual, -40.5},
    {L"tobj1=-273.15; tamb=1037.55", -273.15, 1037.55},  // raw 0 and raw 65535
    {L"tobj1=-300", -273.15, kUsual},                    // held at raw 0
};

TEST(Faults, AChannelCanBeDrivenBeyondItsLimits)
{
    for (const ChannelCase& c : kChannelCases)
    {
        LoadedSimulator simulator({c.faults});
        SessionRecord record = RunProgramSession(simulator, 3);
        // Both sizes are asserted first because the loop indexes the vectors without a check.
        ASSERT_EQ(3u, record.tobj1Raw.size());
        ASSERT_EQ(3u, record.tambRaw.size());
        // Looks at three samples, so a channel has to stay at its driven figure and not just start
        // there.
        for (int i = 0; i < 3; ++i)
        {
            double tobj1 = Celsius(record.tobj1Raw[i]);
            double tamb = Celsius(record.tambRaw[i]);
            if (std::isnan(c.tobj1))
            {
                // A channel the row does not drive must stay within its normal range, which shows
                // that driving one leaves the other alone.
                EXPECT_TRUE(tobj1 >= kTobjMin && tobj1 <= kTobjMax) << tobj1;
            }
            else
            {
                // Raw 0 is -273.15 and raw 65535 is 1037.55, so one step is 0.02 degrees and
                // rounding costs up to 0.01. For 150 the neighbours are raw 21157 (149.99) and raw
                // 21158 (150.01); the tolerance of 0.011 accepts either, but no raw value further
                // away.
                EXPECT_NEAR(c.tobj1, tobj1, 0.011);
            }
            if (std::isnan(c.tamb))
            {
                EXPECT_TRUE(tamb >= kTambMin && tamb <= kTambMax) << tamb;
            }
            else
            {
                EXPECT_NEAR(c.tamb, tamb, 0.011);
            }
        }
    }
    // Checks the two ends of the range as raw words, without going through Celsius().
    LoadedSimulator extremes({L"tobj1=-273.15; tamb=1037.55"});
    SessionRecord record = RunProgramSession(extremes, 1);
    EXPECT_EQ(0, record.tobj1Raw.at(0));
    EXPECT_EQ(65535, record.tambRaw.at(0));
}

TEST(Faults, ALimitCanBeNaNOrAnyFigure)
{
    LoadedSimulator simulator({L"tobj1min=-20.5; tobj1max=NaN; tambmin=-inf; tambmax=49.6"});
    SessionRecord record = RunProgramSession(simulator, 0);
    // limits follows the order of the session's calls: values 2, 1, 20 and 21, which are tobj1min,
    // tobj1max, tambmin and tambmax.
    EXPECT_EQ(-20.5f, record.limits[0]);
    EXPECT_TRUE(std::isnan(record.limits[1]));
    // isinf accepts both signs, so the sign is checked separately.
    EXPECT_TRUE(std::isinf(record.limits[2]) && record.limits[2] < 0);
    // The f suffix matters: 49.6 has no exact binary form, so the VT_R4 value matches the float
    // literal but would not match the double.
    EXPECT_EQ(49.6f, record.limits[3]);
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Module#1 GetConfigValue(2) -> S_OK VT_R4 -20.5",
                                      "Module#1 GetConfigValue(1) -> S_OK VT_R4 NaN",
                                      "Module#1 GetConfigValue(20) -> S_OK VT_R4 -inf",
                                      "Module#1 GetConfigValue(21) -> S_OK VT_R4 49.6"}));
}

// Only that a delay happens is checked, never an upper bound: the test does
// not depend on how fast the machine is.
TEST(Faults, CallsCanBeMadeSlow)
{
    // A delay without a name applies to the operations in general, and a clause with a name
    // replaces it for that one: creation waits 20 ms, Open 150 ms and Configure not at all, so its
    // trace line has no slow mark.
    LoadedSimulator simulator({L"slow=20; slow=Open:150; slow=Configure:0"});
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    // The clock starts after the module is created, so the 20 ms of the creation are not counted
    // as part of Open.
    QueryPerformanceCounter(&before);
    ASSERT_EQ(S_OK, module->Open(0));
    QueryPerformanceCounter(&after);
    // Well below 150 ms, so that a coarse system timer cannot fail it; an
    // Open that does not wait takes far less.
    double tookMs = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                    static_cast<double>(frequency.QuadPart);
    EXPECT_LE(100.0, tookMs);
    ASSERT_EQ(S_OK, module->Configure(10000));
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"Factory#1 CreateInstance(null, IModule) -> S_OK Module#1 [slow 20 ms]",
         "Module#1 Open(0) -> S_OK [slow 150 ms]", "Module#1 Configure(10000) -> S_OK"}));
}

// Allows three good reads and then expects failure from the module and from the identity object
// alike.
TEST(Faults, AnUnpluggedDeviceFailsEveryCall)
{
    LoadedSimulator simulator({L"unplug=3"});
    InterfaceHolder<IModule> module;
    ASSERT_TRUE(MakeConnectedModule(simulator, module));
    // The device and its identity are fetched while the device is still there, so that GetName can
    // later be tried on an object that outlived the connection.
    InterfaceHolder<IUnknown> device;
    ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
    InterfaceHolder<IModuleIdentity> identity;
    ASSERT_EQ(S_OK, device->QueryInterface(IID_IModuleIdentity, identity.PutVoid()));
    ASSERT_TRUE(ActivateModule(module.Get()));
    USHORT raw = 0;
    EXPECT_EQ(S_OK, module->ReadRaw(7, &raw));
    EXPECT_EQ(S_OK, module->ReadRaw(6, &raw));
    EXPECT_EQ(S_OK, module->ReadRaw(7, &raw));
    EXPECT_EQ(kNotConnected, module->ReadRaw(6, &raw));
    EXPECT_EQ(kNotConnected, module->ReadRaw(7, &raw));
    BstrHolder name;
    EXPECT_EQ(kNotConnected, identity->GetName(name.Put()));
    // On failure the name must be null, so that a caller freeing its string has nothing left over
    // to free.
    EXPECT_EQ(nullptr, name.Get());
    VariantHolder value;
    EXPECT_EQ(kNotConnected, module->GetConfigValue(2, value.Put()));
    EXPECT_EQ(kNotConnected, module->Halt(0));
    EXPECT_EQ(kNotConnected, module->Close(-1));
    // A new module object finds no device either; objects themselves still work.
    InterfaceHolder<IModule> another;
    ASSERT_EQ(S_OK, simulator.CreateModule(another));
    EXPECT_EQ(kNotConnected, another->Open(0));
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
    EXPECT_EQ(S_OK, runtime->Shutdown());
    // The line about unplugging comes after a successful read and before the first failing one.
    // 0x8007048F is the HRESULT form of ERROR_DEVICE_NOT_CONNECTED (1167).
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Module#1 ReadRaw(7) -> S_OK *",
                                      "dll device unplugged (after 3 reads)",
                                      "Module#1 ReadRaw(6) -> 0x8007048F [unplugged]"}));
}

TEST(Faults, UnpluggedFromTheStartNothingOpens)
{
    LoadedSimulator simulator({L"unplug=0"});
    SessionRecord record = RunProgramSession(simulator, 1);
    EXPECT_EQ(Codes({S_OK}), Codes(record.Results("CreateModule")));
    EXPECT_EQ(Codes({kNotConnected}), Codes(record.Results("Open")));
    // One sample means two reads, one for each channel. They are made even though Open failed, so
    // the session does not stop at the first error once it has a module.
    EXPECT_EQ(Codes({kNotConnected, kNotConnected}), Codes(record.Results("ReadRaw")));
    EXPECT_EQ(Codes({S_OK}), Codes(record.Results("Shutdown")));
}

TEST(Faults, FaultsCombine)
{
    // The four clauses act on different calls and must not disturb each other. Value 21 is the
    // fourth one asked for, so the failure is expected last, while tambmin is delivered as NaN in
    // the third place.
    LoadedSimulator simulator({L"name=\"Bench\"; tobj1=200; fail=GetConfigValue(21); tambmin=nan"});
    SessionRecord record = RunProgramSession(simulator, 1);
    EXPECT_EQ(L"Bench", record.name);
    EXPECT_NEAR(200.0, Celsius(record.tobj1Raw.at(0)), 0.011);
    EXPECT_EQ(Codes({S_OK, S_OK, S_OK, E_FAIL}), Codes(record.Results("GetConfigValue")));
    EXPECT_TRUE(std::isnan(record.limits[2]));
}

}  // namespace

// S_OK here does not mean there is an object, so a caller has to test the pointer as well as the
// result.
TEST(Faults, TheModuleFactoryCanSucceedWithoutAnObject)
{
    LoadedSimulator simulator({L"create=null"});
    InterfaceHolder<IModule> module;
    EXPECT_EQ(S_OK, simulator.CreateModule(module));
    EXPECT_EQ(nullptr, module.Get());
    InterfaceHolder<IModuleRuntime> runtime;
    EXPECT_EQ(S_OK, simulator.CreateRuntime(runtime));
    EXPECT_NE(nullptr, runtime.Get()) << "only the module's factory is broken";
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Factory#1 CreateInstance(null, IModule) -> S_OK null"}));
}

namespace
{

// A window of the test's thread with the program's Connect and Disconnect
// buttons, that notes the clicks it is sent and, for Disconnect, halts the
// module as the program's Disconnect would.
class ButtonWindow
{
public:
    // Fills the static members before the window exists, since WindowProc is already called while
    // the window is being created. Clearing s_seen drops the clicks of an earlier test. Because
    // the state is static, only one ButtonWindow may be alive at a time.
    explicit ButtonWindow(IModule* module)
    {
        s_module = module;
        s_seen.clear();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SimulatorPumpTest";
        // The class stays registered until the process ends, so in later tests this call fails and
        // the first registration, with the same procedure, serves them too.
        RegisterClassW(&windowClass);
        m_window = CreateWindowW(L"SimulatorPumpTest", L"pump test", WS_OVERLAPPED | WS_SYSMENU, 0,
                                 0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The program's About command in the system menu: IDM_ABOUTBOX.
        AppendMenuW(GetSystemMenu(m_window, FALSE), MF_STRING, 0x0010, L"&About");
        // The number passed as the menu handle is the child's control id, which comes back in the
        // low word of WM_COMMAND.
        for (int id : {IDOK, 3, 4})  // IDOK, IDC_CONNECT, IDC_DISCONNECT
            CreateWindowW(L"BUTTON", L"", WS_CHILD, 0, 0, 10, 10, m_window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleW(nullptr), nullptr);
    }
    ~ButtonWindow()
    {
        // Destroys the buttons along with the window. The tests declare the window after the
        // module holder, so this runs while the module is still alive.
        DestroyWindow(m_window);
        s_module = nullptr;
    }
    ButtonWindow(const ButtonWindow&) = delete;
    ButtonWindow& operator=(const ButtonWindow&) = delete;

    HWND Handle() const { return m_window; }
    // Static, so it can be read without the window; the list is kept until the next ButtonWindow
    // is constructed.
    static const std::vector<std::string>& Seen() { return s_seen; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Windows uses the low four bits of wParam in WM_SYSCOMMAND for itself, so they are masked
        // off before the comparison.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == 0x0010)
        {
            s_seen.push_back("about");
            return 0;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        {
            WORD id = LOWORD(wParam);
            s_seen.push_back(id == 3      ? "connect"
                             : id == 4    ? "disconnect"
                             : id == IDOK ? "close"
                                          : "other");
            // This call runs nested inside the module call that is pumping messages, so it tests
            // re-entry and counts as a Halt call for the fault rules.
            if (LOWORD(wParam) == 4 && s_module)
                s_module->Halt(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    // Borrowed, with no reference taken: the test's holder must outlive the window.
    static inline IModule* s_module = nullptr;
    static inline std::vector<std::string> s_seen;
};

}  // namespace

// The click is dispatched inside the call, and a call made from the
// dispatched click does not pump again.
TEST(Faults, ACallCanRunTheMessageLoopAfterPostingAClick)
{
    // Halt@2x1 counts the nested call too. The click during Open makes the first Halt, so the
    // test's own first Halt is the second call and pumps; the one after it is the third and does
    // not.
    LoadedSimulator simulator({L"pump=Open:disconnect; pump=Halt@2x1:connect"});
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    ButtonWindow window(module.Get());
    ASSERT_NE(nullptr, window.Handle());

    EXPECT_EQ(S_OK, module->Open(0));
    EXPECT_EQ(std::vector<std::string>{"disconnect"}, ButtonWindow::Seen());
    EXPECT_EQ(S_FALSE, module->Halt(0));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{"disconnect", "connect"}), ButtonWindow::Seen());
    EXPECT_EQ(S_FALSE, module->Halt(0));
    EXPECT_EQ(2u, ButtonWindow::Seen().size()) << "Halt pumps on its second call only";
    // A call's line is written when it returns, so the nested Halt appears before the line of the
    // Open that contains it. S_FALSE is the answer to Halt on a module that was never activated.
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"dll Open runs the message loop, clicking disconnect",
         "Module#1 Halt(0) -> S_FALSE (not measuring)",
         "Module#1 Open(0) -> S_OK [pumped, clicked disconnect]",
         "dll Halt runs the message loop, clicking connect",
         "Module#1 Halt(0) -> S_FALSE (not measuring) [pumped, clicked connect]",
         "Module#1 Halt(0) -> S_FALSE (not measuring)"}));
}

// Close is clicked as its button sends it, About as the system menu sends
// its command.
TEST(Faults, APumpingCallCanClickCloseOrChooseAbout)
{
    LoadedSimulator simulator({L"pump=Open:close; pump=Configure:about"});
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    ButtonWindow window(module.Get());
    EXPECT_EQ(S_OK, module->Open(0));
    EXPECT_EQ(S_OK, module->Configure(10000));
    EXPECT_EQ((std::vector<std::string>{"close", "about"}), ButtonWindow::Seen());
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(), {"dll Open runs the message loop, clicking close",
                                 "Module#1 Open(0) -> S_OK [pumped, clicked close]",
                                 "dll Configure runs the message loop, clicking about",
                                 "Module#1 Configure(10000) -> S_OK [pumped, clicked about]"}));
}

// create=same: every creation hands out the one module object, which lives
// on until the runtime's Shutdown gives back the reference the component
// kept.
TEST(Faults, CreationCanHandOutTheSameModuleObject)
{
    LoadedSimulator simulator({L"create=same"});
    InterfaceHolder<IModule> first;
    InterfaceHolder<IModule> second;
    ASSERT_EQ(S_OK, simulator.CreateModule(first));
    // Opened through the first pointer and left open, so that the S_FALSE from the second Open
    // proves both pointers lead to one object.
    ASSERT_EQ(S_OK, first->Open(0));
    first.Clear();
    ASSERT_EQ(S_OK, simulator.CreateModule(second));
    EXPECT_EQ(S_FALSE, second->Open(0)) << "the same object, still open";
    EXPECT_EQ(S_OK, second->Close(-1));
    second.Clear();
    EXPECT_EQ(S_FALSE, simulator.CanUnloadNow()) << "the component keeps the module";
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
    EXPECT_EQ(S_OK, runtime->Shutdown());
    // The runtime is an object of the DLL as well and has to go before CanUnloadNow can answer
    // S_OK.
    runtime.Clear();
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
    std::vector<std::string> lines = simulator.TraceLines();
    // The module is destroyed inside Shutdown, whose own line follows when it returns. Factory#2
    // shows that only the module is shared, not the factory.
    EXPECT_TRUE(
        TraceContainsInOrder(lines, {"Factory#1 CreateInstance(null, IModule) -> S_OK Module#1",
                                     "Factory#2 CreateInstance(null, IModule) -> S_OK Module#1",
                                     "Module#1 destroyed", "Runtime#1 Shutdown() -> S_OK"}))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(TraceContainsInOrder(lines, {"Module#2 created"}));
}

// A button that no enabled window of the thread has cannot be clicked: the
// loop still runs.
TEST(Faults, APumpingCallClicksOnlyAButtonThatCanBeClicked)
{
    LoadedSimulator simulator({L"pump=Open:disconnect; pump=Configure:start"});
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    ButtonWindow window(module.Get());
    // Only the parent is disabled, which is enough to make its Disconnect button count as not
    // clickable.
    EnableWindow(window.Handle(), FALSE);
    EXPECT_EQ(S_OK, module->Open(0));
    // Enabled again, so that the missing Start button is the only reason why Configure finds
    // nothing to click.
    EnableWindow(window.Handle(), TRUE);
    EXPECT_EQ(S_OK, module->Configure(10000));
    EXPECT_TRUE(ButtonWindow::Seen().empty());
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(), {"Module#1 Open(0) -> S_OK [pumped, no disconnect to click]",
                                 "Module#1 Configure(10000) -> S_OK [pumped, no start to click]"}));
}
