#include "Startup.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FaultPlan.h"
#include "SeedText.h"
#include "SettingsSource.h"
#include "ServerLifetime.h"
#include "SimulatedDevice.h"
#include "Trace.h"

namespace sim
{

namespace
{

std::uint64_t RandomSeed()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // The process id goes into the upper 32 bits, clear of the tick count. The mask must follow
    // Mix, or the id would be cut off unused.
    std::uint64_t mixed = static_cast<std::uint64_t>(counter.QuadPart) ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                          GetTickCount();
    // Kept to 32 bits so that a person can copy it easily from the trace.
    return Mix(mixed) & 0xFFFFFFFFu;
}

// The settings as they were on first use, read once.
std::wstring g_seedText;
std::wstring g_faultsText;

std::uint64_t ReadSeed()
{
    const std::wstring& text = g_seedText;
    std::uint64_t seed = 0;
    if (text.empty())
    {
        seed = RandomSeed();
        Trace("dll seed %llu (random)", static_cast<unsigned long long>(seed));
    }
    else if (ParseSeed(text, seed))
    {
        Trace("dll seed %llu", static_cast<unsigned long long>(seed));
    }
    else
    {
        // ParseSeed leaves seed at 0 on failure, so a fresh one is drawn; unlike a refused fault
        // text, a bad seed does not stop creation.
        seed = RandomSeed();
        Trace("dll seed error: %s; using %llu (random)", SeedError(text).c_str(),
              static_cast<unsigned long long>(seed));
    }
    return seed;
}

// The plan, or false for a refused text.
bool ReadFaults(FaultPlan& plan)
{
    const std::wstring& text = g_faultsText;
    if (text.empty())
    {
        Trace("dll faults none");
        return true;
    }
    std::string error;
    // The plan may be used only when this succeeds; after a refusal StartDevice passes a default
    // one instead.
    if (ParseFaults(text, plan, error))
    {
        Trace("dll faults %s accepted", QuotedText(text.data(), text.size()).text);
        return true;
    }
    // A bad text must not leave half a plan in force, nor pass for the
    // device that was asked for: no object is made, and the trace says why.
    Trace("dll faults error: %s; creation fails with %s", error.c_str(),
          HresultText(kFaultsRefused).text);
    std::string message = "DuvantelSimulator: DUVANTEL_SIM_FAULTS refused: " + error + "\n";
    OutputDebugStringA(message.c_str());
    return false;
}

BOOL CALLBACK StartDevice(PINIT_ONCE, PVOID, PVOID*)
{
    // Exceptions must not escape through the Windows function that makes this callback.
    try
    {
        std::uint64_t seed = ReadSeed();
        FaultPlan plan;
        bool accepted = ReadFaults(plan);
        TheDevice().Start(seed, accepted ? std::move(plan) : FaultPlan(), !accepted);
    }
    catch (const std::bad_alloc&)
    {
        Trace("dll out of memory while reading the settings; the device runs with its defaults");
    }
    catch (const std::exception& e)
    {
        Trace(
            "dll internal error while reading the settings (%s); the device runs with its defaults",
            e.what());
    }
    return TRUE;
}

BOOL CALLBACK StartTrace(PINIT_ONCE, PVOID, PVOID*)
{
    try
    {
        SimulatorSettings settings = ReadSimulatorSettings();
        TraceStart(settings.tracePath);
        wchar_t path[MAX_PATH] = L"";
        GetModuleFileNameW(ModuleInstance(), path, MAX_PATH);
        Trace("dll attach %s", EscapedPath(path).text);
        g_seedText = std::move(settings.seedText);
        g_faultsText = std::move(settings.faultsText);
    }
    catch (const std::exception&)
    {
        // Only allocation can fail here: the simulator runs with its
        // defaults, untraced.
    }
    return TRUE;
}

INIT_ONCE g_traceStarted = INIT_ONCE_STATIC_INIT;
INIT_ONCE g_deviceStarted = INIT_ONCE_STATIC_INIT;

}  // namespace

void EnsureTraceStarted()
{
    InitOnceExecuteOnce(&g_traceStarted, &StartTrace, nullptr, nullptr);
}

void EnsureDeviceStarted()
{
    EnsureTraceStarted();
    InitOnceExecuteOnce(&g_deviceStarted, &StartDevice, nullptr, nullptr);
}

void StartSimulator(HINSTANCE instance)
{
    SetModuleInstance(instance);
    TraceInitialize();
}

void StopSimulator(bool processExit)
{
    Trace("dll detach (%s, objects %ld, locks %ld)", processExit ? "process exit" : "FreeLibrary",
          static_cast<long>(LiveObjects()), static_cast<long>(ServerLocks()));
    TraceStop();
}

}  // namespace sim
