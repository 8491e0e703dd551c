/*
 * Takes a module object through its first calls and reports the first one that does not give S_OK.
 * MakeActivatedModule builds on MakeConnectedModule, which creates the object and hands it to
 * ConnectModule; ActivateModule then follows. Each step passes named lambdas to Calls, which runs
 * them in order and stops at the first bad result, so later calls never run on a module in the
 * wrong state.
 */
#include "ModuleSteps.h"

#include "DeviceAnswers.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <utility>

namespace
{
using Call = std::pair<const char*, std::function<HRESULT()>>;

// The calls in order, up to the first that does not give S_OK.
::testing::AssertionResult Calls(std::initializer_list<Call> calls)
{
    for (const Call& call : calls)
    {
        const HRESULT hr = call.second();
        // Stricter than FAILED: S_FALSE stops the run too.
        if (hr != S_OK)
        {
            char result[16];
            // "0x", eight digits and the terminator take 11 of the 16 characters.
            std::snprintf(result, sizeof result, "0x%08lX", static_cast<unsigned long>(hr));
            return ::testing::AssertionFailure() << call.first << " gave " << result;
        }
    }
    return ::testing::AssertionSuccess();
}
}  // namespace

::testing::AssertionResult ConnectModule(IModule* module)
{
    return Calls({{"Open(0)", [module] { return module->Open(0); }},
                  {"Configure(10000)", [module] { return module->Configure(10000); }}});
}

::testing::AssertionResult ActivateModule(IModule* module)
{
    return Calls({{"SelectTarget(kTarget)", [module] { return module->SelectTarget(kTarget); }},
                  {"Activate()", [module] { return module->Activate(); }}});
}

::testing::AssertionResult MakeConnectedModule(const LoadedSimulator& simulator,
                                               InterfaceHolder<IModule>& module)
{
    const ::testing::AssertionResult created = Calls(
        {{"CreateModule", [&] { return simulator.CreateModule(module); }}});
    if (!created)
        return created;
    // S_OK alone does not prove there is an object; ConnectModule would call through null.
    if (!module)
        return ::testing::AssertionFailure() << "CreateModule gave no object";
    return ConnectModule(module.Get());
}

::testing::AssertionResult MakeActivatedModule(const LoadedSimulator& simulator,
                                               InterfaceHolder<IModule>& module)
{
    const ::testing::AssertionResult connected = MakeConnectedModule(simulator, module);
    if (!connected)
        return connected;
    return ActivateModule(module.Get());
}
