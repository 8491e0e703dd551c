// Objects and server locks are counted, so that DllCanUnloadNow tells the
// truth, and the COM rules of the objects themselves hold.
#include <gtest/gtest.h>

#include "DeviceAnswers.h"
#include "LoadedSimulator.h"
#include "ModuleSteps.h"
#include "TraceMatch.h"

namespace
{

// Builds two parallel lists, one of promised and one of observed states, and compares them once at
// the end, so a wrong answer early on still leaves the later steps in the failure output.
// References and locks are dropped in a fixed order, and each check depends on what the steps
// before it left alive.
TEST(ServerLifetime, CanUnloadNowOnlyWhenNoObjectAndNoLockRemains)
{
    LoadedSimulator simulator;
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    // Asks the DLL at the moment of the call, so it must stand right after the step it describes.
    // An HRESULT that is neither S_OK nor S_FALSE becomes ": other", which can't equal an expected
    // line and so fails the test.
    auto check = [&](const char* state, HRESULT hr)
    {
        expected.push_back(std::string(state) + (hr == S_OK ? ": S_OK" : ": S_FALSE"));
        HRESULT got = simulator.CanUnloadNow();
        actual.push_back(std::string(state) + (got == S_OK      ? ": S_OK"
                                               : got == S_FALSE ? ": S_FALSE"
                                                                : ": other"));
    };

    check("fresh", S_OK);
    InterfaceHolder<IClassFactory> factory;
    ASSERT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));
    check("a factory held", S_FALSE);
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IModule, module.PutVoid()));
    // Taken while the factory is still held but meant to outlive it: the lock count belongs to the
    // server and not to the factory that raised it.
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Clear();
    check("a module and a lock held", S_FALSE);
    ASSERT_TRUE(ConnectModule(module.Get()));
    InterfaceHolder<IUnknown> device;
    ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
    // With the module reference gone, the device must remain usable as a reference of its own, to
    // be dropped separately below.
    module.Clear();
    check("a device object and a lock held", S_FALSE);
    device.Clear();
    // No object reference is held here, so S_FALSE can come from the lock alone.
    check("a lock held", S_FALSE);
    // Created before the lock is given back, so that the server still has a reason to stay loaded
    // when the lock count returns to zero.
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
    // Unlocking through another factory: locks belong to the server.
    ASSERT_EQ(S_OK,
              simulator.GetClassObject(CLSID_ModuleRuntime, IID_IClassFactory, factory.PutVoid()));
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Clear();
    check("a runtime held", S_FALSE);
    runtime.Clear();
    check("nothing held", S_OK);

    EXPECT_TRUE(TraceMatches(actual, expected));
}

// The refused unlock must leave the count at 0. Had it gone to -1, the next LockServer(TRUE) would
// bring it to 0 instead of the 1 that the trace lines demand.
TEST(ServerLifetime, MoreUnlocksThanLocksAreRefused)
{
    LoadedSimulator simulator;
    InterfaceHolder<IClassFactory> factory;
    ASSERT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));
    EXPECT_EQ(E_UNEXPECTED, factory->LockServer(FALSE));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    // The factory is itself a counted object, so it has to go before the DLL can answer S_OK.
    factory.Clear();
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Factory#1 LockServer(FALSE) -> E_UNEXPECTED (locks 0)",
                                      "Factory#1 LockServer(TRUE) -> S_OK (locks 1)",
                                      "Factory#1 LockServer(FALSE) -> S_OK (locks 0)"}));
}

// AddRef and Release return the count that results, on every kind of object.
TEST(ServerLifetime, ReferenceCountsAreReturnedAndTraced)
{
    LoadedSimulator simulator;
    InterfaceHolder<IClassFactory> factory;
    ASSERT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IModule, module.PutVoid()));
    ASSERT_TRUE(ConnectModule(module.Get()));
    InterfaceHolder<IUnknown> device;
    ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));

    // One reference is expected on each object at this point, hence the first AddRef below gives
    // 2. For the module this holds although its device is alive: the device may not show up in the
    // module's own count.
    IUnknown* const objects[] = {factory.Get(), module.Get(), device.Get(), runtime.Get()};
    for (IUnknown* object : objects)
    {
        // The count runs 1, 2, 3, 2, 1, so the loop ends with the reference the holder had before
        // it and no object is destroyed here.
        EXPECT_EQ(2u, object->AddRef());
        EXPECT_EQ(3u, object->AddRef());
        EXPECT_EQ(2u, object->Release());
        EXPECT_EQ(1u, object->Release());
    }
    EXPECT_TRUE(TraceContainsInOrder(simulator.TraceLines(),
                                     {"Module#1 AddRef -> 2", "Module#1 AddRef -> 3",
                                      "Module#1 Release -> 2", "Module#1 Release -> 1"}));
}

TEST(ServerLifetime, QueryInterfaceFollowsTheComRules)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_TRUE(MakeConnectedModule(simulator, module));
    InterfaceHolder<IUnknown> device;
    ASSERT_EQ(S_OK, module->GetDevice(device.Put()));
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));

    // Pairs each object with an interface it has and one it lacks. The refused interface is one
    // that another object of the simulator does have, so the test shows that each object answers
    // for itself and not from one list shared by them all.
    struct Case
    {
        const char* object;
        IUnknown* unknown;
        const IID* supported;
        const IID* unsupported;
    };
    const Case cases[] = {
        {"module", module.Get(), &IID_IModule, &IID_IModuleIdentity},
        {"device", device.Get(), &IID_IModuleIdentity, &IID_IModule},
        {"runtime", runtime.Get(), &IID_IModuleRuntime, &IID_IModule},
    };
    for (const Case& c : cases)
    {
        InterfaceHolder<IUnknown> asUnknown;
        InterfaceHolder<IUnknown> asSupported;
        InterfaceHolder<IUnknown> asSupportedUnknown;
        EXPECT_EQ(S_OK, c.unknown->QueryInterface(IID_IUnknown, asUnknown.PutVoid())) << c.object;
        EXPECT_EQ(S_OK, c.unknown->QueryInterface(*c.supported, asSupported.PutVoid())) << c.object;
        // Stops the test on a null pointer, because the next statement calls through it.
        ASSERT_TRUE(asSupported) << c.object;
        EXPECT_EQ(S_OK, asSupported->QueryInterface(IID_IUnknown, asSupportedUnknown.PutVoid()))
            << c.object;
        // COM defines identity by the IUnknown pointer: asking for IUnknown must give the same
        // address whichever interface of the object is asked.
        EXPECT_EQ(asUnknown.Get(), asSupportedUnknown.Get()) << c.object << ": one identity";
        // Starts as a non-null value that is never dereferenced. A null afterwards therefore
        // proves that the failing call cleared the output itself, as COM requires.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, c.unknown->QueryInterface(*c.unsupported, &none)) << c.object;
        EXPECT_EQ(nullptr, none) << c.object;
    }
}

TEST(ServerLifetime, ClassObjectsAreGivenOnlyForTheTwoClasses)
{
    LoadedSimulator simulator;
    void* object = reinterpret_cast<void*>(1);
    // An interface ID serves as the class ID here: a well-formed GUID that names no class, so the
    // class lookup fails before the requested interface matters.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              simulator.GetClassObject(IID_IModule, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    InterfaceHolder<IUnknown> unknown;
    EXPECT_EQ(S_OK, simulator.GetClassObject(CLSID_ModuleRuntime, IID_IUnknown, unknown.PutVoid()));
    object = reinterpret_cast<void*>(1);
    // Now the class is known but its class object doesn't offer IModule, so the error is
    // E_NOINTERFACE and no longer CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(E_NOINTERFACE, simulator.GetClassObject(CLSID_Module, IID_IModule, &object));
    EXPECT_EQ(nullptr, object);
    // Drops the one class object that was handed out. S_OK after that shows that the two refused
    // requests left nothing counted behind.
    unknown.Clear();
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
}

TEST(ServerLifetime, CreateInstanceRefusesAggregationAndOtherInterfaces)
{
    LoadedSimulator simulator;
    InterfaceHolder<IClassFactory> factory;
    ASSERT_EQ(S_OK, simulator.GetClassObject(CLSID_Module, IID_IClassFactory, factory.PutVoid()));
    void* object = reinterpret_cast<void*>(1);
    // Any non-null outer object will do, and the factory is at hand. IUnknown is the interface COM
    // prescribes for aggregation, so only the outer pointer can be the reason for the refusal.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory.Get(), IID_IUnknown, &object));
    EXPECT_EQ(nullptr, object);
    object = reinterpret_cast<void*>(1);
    // Here the module is made first and then asked for the interface; the refusal releases its
    // only reference. The trace below shows Module#1 created after the aggregation refusal, so
    // that earlier call made no module.
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IModuleRuntime, &object));
    EXPECT_EQ(nullptr, object);
    factory.Clear();
    // The object made for the refused interface is gone again.
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"Factory#1 CreateInstance(outer, IUnknown) -> CLASS_E_NOAGGREGATION", "Module#1 created",
         "Module#1 QueryInterface(IModuleRuntime) -> E_NOINTERFACE", "Module#1 Release -> 0",
         "Module#1 destroyed", "Factory#1 CreateInstance(null, IModuleRuntime) -> E_NOINTERFACE"}));
}

TEST(ServerLifetime, ShutdownEndsTheComponentsWork)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
    // The module is kept alive across the call on purpose: Shutdown succeeds all the same and
    // reports one living module object in the trace.
    EXPECT_EQ(S_OK, runtime->Shutdown());
    // S_FALSE is a success code, so a repeated Shutdown is harmless and still distinguishable from
    // the first.
    EXPECT_EQ(S_FALSE, runtime->Shutdown());
    EXPECT_EQ(E_UNEXPECTED, module->Open(0));
    InterfaceHolder<IModule> late;
    // The trace calls this factory Factory#3: creating the module and the runtime above used the
    // first two, and numbers aren't given out again after a factory is gone.
    EXPECT_EQ(E_UNEXPECTED, simulator.CreateModule(late));
    EXPECT_FALSE(late);
    // Objects still count and go away as usual.
    module.Clear();
    runtime.Clear();
    EXPECT_EQ(S_OK, simulator.CanUnloadNow());
    EXPECT_TRUE(TraceContainsInOrder(
        simulator.TraceLines(),
        {"Runtime#1 Shutdown() -> S_OK (module objects alive: 1)",
         "Runtime#1 Shutdown() -> S_FALSE (already shut down)",
         "Module#1 Open(0) -> E_UNEXPECTED [after Shutdown]",
         "Factory#3 CreateInstance(null, IModule) -> E_UNEXPECTED [after Shutdown]"}));
}

// Reserved methods can be called like any other and return an error code. Slots of both interfaces
// are sampled, early and late ones of IModule among them.
TEST(ServerLifetime, ReservedSlotsAnswerNotImplemented)
{
    LoadedSimulator simulator;
    InterfaceHolder<IModule> module;
    ASSERT_EQ(S_OK, simulator.CreateModule(module));
    EXPECT_EQ(E_NOTIMPL, module->Reserved3());
    EXPECT_EQ(E_NOTIMPL, module->Reserved65());
    InterfaceHolder<IModuleRuntime> runtime;
    ASSERT_EQ(S_OK, simulator.CreateRuntime(runtime));
    EXPECT_EQ(E_NOTIMPL, runtime->Reserved13());
}

}  // namespace
