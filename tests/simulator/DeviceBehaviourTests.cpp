// The simulator behaves as a believable device: the typical run of the
// program succeeds call for call, and the device refuses what a real one
// would refuse.
#include <gtest/gtest.h>

#include <functional>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ModuleSteps.h"
#include "ProgramSession.h"
#include "TraceMatch.h"

namespace
{

TEST(DeviceBehaviour, TypicalRunAnswersEveryCallAndTracesIt)
{
    LoadedSimulator simulator({nullptr, L"7"});
    SessionRecord record = RunProgramSession(simulator, 2);
    EXPECT_TRUE(record.AllSucceeded());
    // S_OK means that no object or lock remains, so this catches a reference the session forgot to
    // release. It comes before Unload because the call needs the loaded DLL.
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
    // The detach line is written while the DLL unloads, so the unload must come before the trace
    // is read.
    simulator.Unload();

    // A star stands for text that may vary, such as the raw readings. The numbers after AddRef and
    // Release are the resulting counts: a new object starts at 1, QueryInterface raises it to 2,
    // and dropping the creator's own reference leaves 1 for the caller. A Release that reaches 0
    // is followed by the object's destroyed line.
    const std::vector<std::string> expected = {
        "dll attach *",
        "dll seed 7",
        "dll faults none",
        "Factory#1 created",
        "Factory#1 QueryInterface(IClassFactory) -> S_OK",
        "Factory#1 AddRef -> 2",
        "Factory#1 Release -> 1",
        "dll DllGetClassObject(CLSID_Module, IClassFactory) -> S_OK Factory#1",
        "Module#1 created",
        "Module#1 QueryInterface(IModule) -> S_OK",
        "Module#1 AddRef -> 2",
        "Module#1 Release -> 1",
        "Factory#1 CreateInstance(null, IModule) -> S_OK Module#1",
        "Factory#1 Release -> 0",
        "Factory#1 destroyed",
        "Module#1 Open(0) -> S_OK",
        "Module#1 Configure(10000) -> S_OK",
        "Device#1 created",
        "Module#1 GetDevice() -> S_OK Device#1",
        "Device#1 QueryInterface(IModuleIdentity) -> S_OK",
        "Device#1 AddRef -> 2",
        "Device#1 Release -> 1",
        "Device#1 GetName() -> S_OK \"Duvantel TS-2 Thermometer\"",
        "Device#1 Release -> 0",
        "Device#1 destroyed",
        "Module#1 Scan(2) -> S_OK found 1, VT_BSTR 1 byte 5A",
        "Module#1 SelectTarget(0x5A) -> S_OK",
        "Module#1 Activate() -> S_OK",
        "Module#1 GetConfigValue(2) -> S_OK VT_R4 -20",
        "Module#1 GetConfigValue(1) -> S_OK VT_R4 120",
        "Module#1 GetConfigValue(20) -> S_OK VT_R4 -20",
        "Module#1 GetConfigValue(21) -> S_OK VT_R4 85",
        "Module#1 ReadRaw(7) -> S_OK *",
        "Module#1 ReadRaw(6) -> S_OK *",
        "Module#1 ReadRaw(7) -> S_OK *",
        "Module#1 ReadRaw(6) -> S_OK *",
        "Module#1 Halt(0) -> S_OK",
        "Module#1 Close(-1) -> S_OK",
        "Module#1 Release -> 0",
        "Module#1 destroyed",
        "Factory#2 created",
        "Factory#2 QueryInterface(IClassFactory) -> S_OK",
        "Factory#2 AddRef -> 2",
        "Factory#2 Release -> 1",
        "dll DllGetClassObject(CLSID_ModuleRuntime, IClassFactory) -> S_OK Factory#2",
        "Runtime#1 created",
        "Runtime#1 QueryInterface(IModuleRuntime) -> S_OK",
        "Runtime#1 AddRef -> 2",
        "Runtime#1 Release -> 1",
        "Factory#2 CreateInstance(null, IModuleRuntime) -> S_OK Runtime#1",
        "Factory#2 Release -> 0",
        "Factory#2 destroyed",
        "Runtime#1 Shutdown() -> S_OK",
        "Runtime#1 Release -> 0",
        "Runtime#1 destroyed",
        "dll DllCanUnloadNow() -> S_OK (objects 0, locks 0)",
        "dll detach (FreeLibrary, objects 0, locks 0)",
    };
    EXPECT_TRUE(TraceMatches(simulator.TraceLines(), expected));
}

TEST(DeviceBehaviour, ReportsNameTargetAndPlausibleLimits)
{
    LoadedSimulator simulator;
    SessionRecord record = RunProgramSession(simulator, 1);
    // The fields below are filled by calls that must have succeeded, so a failure here ends the
    // test before they are compared.
    ASSERT_TRUE(record.AllSucceeded());
    EXPECT_FALSE(record.nameNull);
    EXPECT_EQ(std::wstring(kDeviceName), record.name);
    EXPECT_EQ(VT_BSTR, record.scanType);
    // The scan result is a BSTR used as a byte array, one byte for the one target, so it is
    // compared as bytes and not as wide text.
    EXPECT_EQ(std::string(1, static_cast<char>(kTarget)), record.scanBytes);
    // Lower and upper limits alternate, the same values the typical run's trace shows for numbers
    // 2, 1, 20 and 21. They are whole numbers that a float holds exactly, so plain equality works.
    EXPECT_EQ(kTobjMin, record.limits[0]);
    EXPECT_EQ(kTobjMax, record.limits[1]);
    EXPECT_EQ(kTambMin, record.limits[2]);
    EXPECT_EQ(kTambMax, record.limits[3]);
}

// One step of a scripted conversation with a module object.
struct Step
{
    const char* call;
    std::function<HRESULT(IModule*)> perform;
    HRESULT expected;
};

// Drops what the scan returns and keeps the HRESULT, the one thing a step compares. The VARIANT
// must be initialised before the call, because Scan replaces its previous content, and cleared
// afterwards to free the BSTR of a successful scan.
HRESULT DoScan(IModule* module, LONG kind)
{
    BYTE found = 0;
    VARIANT targets;
    VariantInit(&targets);
    HRESULT hr = module->Scan(&found, kind, &targets);
    VariantClear(&targets);
    return hr;
}

HRESULT DoGetConfigValue(IModule* module, LONG number)
{
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = module->GetConfigValue(number, &value);
    VariantClear(&value);
    return hr;
}

HRESULT DoReadRaw(IModule* module, LONG reg)
{
    USHORT raw = 0;
    return module->ReadRaw(reg, &raw);
}

HRESULT DoGetDevice(IModule* module)
{
    InterfaceHolder<IUnknown> device;
    return module->GetDevice(device.Put());
}

// These builders let the table below read as a list of calls with expected answers. The lambdas
// copy their arguments, since a step runs long after its builder returned and a captured reference
// would dangle.
Step Open(LONG port, HRESULT expected)
{
    return {"Open", [=](IModule* m) { return m->Open(port); }, expected};
}
Step Configure(LONG setting, HRESULT expected)
{
    return {"Configure", [=](IModule* m) { return m->Configure(setting); }, expected};
}
Step GetDevice(HRESULT expected)
{
    return {"GetDevice", DoGetDevice, expected};
}
Step Scan(LONG kind, HRESULT expected)
{
    return {"Scan", [=](IModule* m) { return DoScan(m, kind); }, expected};
}
Step SelectTarget(BYTE target, HRESULT expected)
{
    return {"SelectTarget", [=](IModule* m) { return m->SelectTarget(target); }, expected};
}
Step Activate(HRESULT expected)
{
    return {"Activate", [](IModule* m) { return m->Activate(); }, expected};
}
Step GetConfigValue(LONG number, HRESULT expected)
{
    return {"GetConfigValue", [=](IModule* m) { return DoGetConfigValue(m, number); }, expected};
}
Step ReadRaw(LONG reg, HRESULT expected)
{
    return {"ReadRaw", [=](IModule* m) { return DoReadRaw(m, reg); }, expected};
}
Step Halt(LONG mode, HRESULT expected)
{
    return {"Halt", [=](IModule* m) { return m->Halt(mode); }, expected};
}
Step Close(LONG how, HRESULT expected)
{
    return {"Close", [=](IModule* m) { return m->Close(how); }, expected};
}

struct Conversation
{
    const char* title;
    std::vector<Step> steps;
};

// Taken together, the conversations spell out the device's states: open, configured, target
// selected, activated. A call made too early mostly gives kNotReady, while repeating Open,
// Activate, Halt or Close gives S_FALSE, which still counts as success. Selecting does not need a
// scan, as the fourth conversation shows. Halt keeps the selection, so Activate works right after
// it; Close drops both the configuration and the selection, and selecting again ends the
// activation. Steps share one module object, so inserting or moving one can change the answers
// expected after it.
const Conversation kConversations[] = {
    {"nothing answers before Open",
     {Configure(10000, kNotReady), GetDevice(kNotReady), Scan(2, kNotReady),
      SelectTarget(kTarget, kNotReady), Activate(kNotReady), GetConfigValue(2, kNotReady),
      ReadRaw(7, kNotReady), Halt(0, S_FALSE), Close(-1, S_FALSE)}},
    {"an opened module answers only once configured",
     {Open(0, S_OK), Open(0, S_FALSE), GetDevice(kNotReady), Scan(2, kNotReady),
      GetConfigValue(2, kNotReady), SelectTarget(kTarget, kNotReady), Configure(10000, S_OK),
      GetDevice(S_OK), GetConfigValue(2, S_OK)}},
    {"reads need the scanned target selected and activated",
     {Open(0, S_OK), Configure(10000, S_OK), ReadRaw(7, kNotReady), Activate(kNotReady),
      SelectTarget(kTarget + 1, E_INVALIDARG), Activate(kNotReady), Scan(2, S_OK),
      SelectTarget(kTarget, S_OK), ReadRaw(7, kNotReady), Activate(S_OK), Activate(S_FALSE),
      ReadRaw(7, S_OK), ReadRaw(6, S_OK)}},
    {"Halt stops the reads, Close ends the configuration",
     {Open(0, S_OK), Configure(10000, S_OK), SelectTarget(kTarget, S_OK), Activate(S_OK),
      Halt(0, S_OK), ReadRaw(7, kNotReady), Halt(0, S_FALSE), Activate(S_OK), ReadRaw(7, S_OK),
      Close(-1, S_OK), ReadRaw(7, kNotReady), Close(-1, S_FALSE), Open(0, S_OK), Scan(2, kNotReady),
      Configure(10000, S_OK), Scan(2, S_OK), Activate(kNotReady)}},
    {"starting again after a stop selects and activates anew",
     {Open(0, S_OK), Configure(10000, S_OK), Scan(2, S_OK), SelectTarget(kTarget, S_OK),
      Activate(S_OK), ReadRaw(7, S_OK), Scan(2, S_OK), SelectTarget(kTarget, S_OK),
      ReadRaw(7, kNotReady), Activate(S_OK), ReadRaw(7, S_OK)}},
    {"arguments outside what the device has",
     {Open(-1, E_INVALIDARG), Open(256, E_INVALIDARG), Open(3, S_OK), Configure(0, E_INVALIDARG),
      Configure(-5, E_INVALIDARG), Configure(10000, S_OK), Scan(1, E_INVALIDARG),
      Scan(3, E_INVALIDARG), GetConfigValue(0, E_INVALIDARG), GetConfigValue(3, E_INVALIDARG),
      GetConfigValue(22, E_INVALIDARG), SelectTarget(kTarget, S_OK), Activate(S_OK),
      ReadRaw(5, E_INVALIDARG), ReadRaw(8, E_INVALIDARG), ReadRaw(-1, E_INVALIDARG),
      Halt(1, E_INVALIDARG), Halt(0, S_OK)}},
};

// A refused call must leave the state alone: in the last conversation Halt(1) fails and Halt(0)
// still answers S_OK, not S_FALSE, so the device was still activated.
TEST(DeviceBehaviour, RefusesWhatARealDeviceWouldRefuse)
{
    for (const Conversation& conversation : kConversations)
    {
        // A new simulator and module for each conversation keep one from affecting the next. The
        // module is declared after the simulator and so is destroyed first, while the DLL that
        // holds its code is still loaded.
        LoadedSimulator simulator;
        InterfaceHolder<IModule> module;
        ASSERT_EQ(S_OK, simulator.CreateModule(module));
        std::vector<std::string> expected;
        std::vector<std::string> actual;
        // The loop goes on after an unexpected answer, and the complete lists are compared at the
        // end, so a failure can be seen among its neighbouring steps.
        for (const Step& step : conversation.steps)
        {
            char line[96];
            std::snprintf(line, sizeof line, "%s -> 0x%08lX", step.call,
                          static_cast<unsigned long>(step.expected));
            expected.push_back(line);
            HRESULT hr = step.perform(module.Get());
            std::snprintf(line, sizeof line, "%s -> 0x%08lX", step.call,
                          static_cast<unsigned long>(hr));
            actual.push_back(line);
        }
        EXPECT_TRUE(TraceMatches(actual, expected)) << conversation.title;
    }
}

// A caller may leave the upper 24 bits of SelectTarget's argument slot
// undefined: only the low byte counts.
TEST(DeviceBehaviour, SelectTargetReadsOnlyTheLowByteOfItsArgument)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_TRUE(MakeConnectedModule(simulator, module));
    using WideSelect = HRESULT(STDMETHODCALLTYPE*)(IModule*, DWORD);
    // The first pointer-sized field of a COM object leads to its vtable. Calling through the table
    // with a DWORD parameter passes all 32 bits, which the typed method would narrow to a BYTE.
    // Index 47 counts from 0 and includes the three IUnknown methods, so it must follow any change
    // to the order of methods in IModule.
    void** slots = *reinterpret_cast<void***>(module.Get());
    auto selectTarget = reinterpret_cast<WideSelect>(slots[47]);
    EXPECT_EQ(S_OK, selectTarget(module.Get(), 0xABCDEF00u | kTarget));
    EXPECT_EQ(S_OK, module->Activate());
    // The argument is 0x00005A5B: its second byte holds the valid target, yet the low byte 0x5B
    // decides and is refused.
    EXPECT_EQ(E_INVALIDARG, selectTarget(module.Get(), 0x00005A00u | (kTarget + 1)));
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"Module#1 SelectTarget(0x5A) -> S_OK", "Module#1 SelectTarget(0x5B) -> E_INVALIDARG*"}));
}

TEST(DeviceBehaviour, OneModuleObjectAtATimeHasTheDeviceOpen)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> first;
    InterfaceHolder<IModule> second;
    ASSERT_EQ(S_OK, simulator.CreateModule(first));
    // Creating a second object succeeds while the first exists; only Open competes for the device.
    ASSERT_EQ(S_OK, simulator.CreateModule(second));
    EXPECT_EQ(S_OK, first->Open(0));
    EXPECT_EQ(kBusy, second->Open(0));
    EXPECT_EQ(S_OK, first->Close(-1));
    EXPECT_EQ(S_OK, second->Open(0));
    // Releasing an open module object frees the device as Close does.
    second.Clear();
    EXPECT_EQ(S_OK, first->Open(0));
}

TEST(DeviceBehaviour, NullOutPointersGiveEPointer)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    // The module is activated first so that its calls would succeed with good pointers; otherwise
    // kNotReady could be the answer instead of E_POINTER.
    ASSERT_TRUE(MakeActivatedModule(simulator, module));
    InterfaceHolder<IUnknown> device;
    ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
    InterfaceHolder<IModuleIdentity> identity;
    ASSERT_EQ(S_OK, device->QueryInterface(IID_IModuleIdentity, identity.PutVoid()));
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
    InterfaceHolder<IClassFactory> factory;
    ASSERT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));

    BYTE found = 0;
    VARIANT value;
    VariantInit(&value);
    USHORT raw = 0;
    struct Case
    {
        const char* call;
        HRESULT hr;
    };
    // The calls run here, while the array is built, in the order listed; the loop below only
    // compares the stored results.
    const Case cases[] = {
        {"GetDevice(null)", module->GetDevice(nullptr)},
        {"Scan(null byte)", module->Scan(nullptr, 2, &value)},
        {"Scan(null VARIANT)", module->Scan(&found, 2, nullptr)},
        {"GetConfigValue(null)", module->GetConfigValue(2, nullptr)},
        {"ReadRaw(null)", module->ReadRaw(7, nullptr)},
        {"GetName(null)", identity->GetName(nullptr)},
        {"Module QueryInterface(null)", module->QueryInterface(IID_IUnknown, nullptr)},
        {"Device QueryInterface(null)", device->QueryInterface(IID_IUnknown, nullptr)},
        {"Runtime QueryInterface(null)", runtime->QueryInterface(IID_IUnknown, nullptr)},
        {"Factory QueryInterface(null)", factory->QueryInterface(IID_IUnknown, nullptr)},
        {"CreateInstance(null)", factory->CreateInstance(nullptr, IID_IModule, nullptr)},
        {"DllGetClassObject(null)",
         simulator.GetClassObject(CLSID_Module, IID_IClassFactory, nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E_POINTER, c.hr) << c.call;
    // Nothing was written through the pointers that were given.
    EXPECT_EQ(VT_EMPTY, value.vt);
    EXPECT_EQ(0, raw);
    // The device still works afterwards.
    EXPECT_EQ(S_OK, module->ReadRaw(7, &raw));
}

TEST(DeviceBehaviour, FailedCallsLeaveOutValuesEmpty)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    // Not opened: every call fails and must not leave stale values behind.
    IUnknown* device = reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(1));
    EXPECT_EQ(kNotReady, module->GetDevice(&device));
    EXPECT_EQ(nullptr, device);
    USHORT raw = 1234;
    EXPECT_EQ(kNotReady, module->ReadRaw(7, &raw));
    EXPECT_EQ(0, raw);
    BYTE found = 9;
    VARIANT targets;
    VariantInit(&targets);
    EXPECT_EQ(kNotReady, module->Scan(&found, 2, &targets));
    EXPECT_EQ(0, found);
    EXPECT_EQ(VT_EMPTY, targets.vt);
}

TEST(DeviceBehaviour, ScanAndGetConfigValueReplaceWhatTheVariantHeld)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_TRUE(MakeConnectedModule(simulator, module));
    VARIANT value;
    VariantInit(&value);
    // The VARIANT starts with the type a scan returns, so the type alone would not show the
    // replacement; the byte length does, 1 instead of 18 for the nine characters stored here.
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"left over");
    BYTE found = 0;
    ASSERT_EQ(S_OK, module->Scan(&found, 2, &value));
    EXPECT_EQ(1, found);
    EXPECT_EQ(VT_BSTR, value.vt);
    EXPECT_EQ(1u, SysStringByteLen(value.bstrVal));
    ASSERT_EQ(S_OK, module->GetConfigValue(21, &value));
    EXPECT_EQ(VT_R4, value.vt);
    EXPECT_EQ(kTambMax, value.fltVal);
    VariantClear(&value);
}

}  // namespace
