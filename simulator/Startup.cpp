#include "Startup.h"

#include <cstdint>
#include <string>

#include "FaultPlan.h"
#include "SeedText.h"
#include "ServerLifetime.h"
#include "SimulatedDevice.h"
#include "Trace.h"

namespace sim {

std::wstring EnvironmentText(const wchar_t* name)
{
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, &value[0], size);
    if (length == 0 || length >= size)
        return std::wstring();
    value.resize(length);
    return value;
}

namespace {

std::uint64_t RandomSeed()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    std::uint64_t mixed = static_cast<std::uint64_t>(counter.QuadPart) ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount();
    // Kept to 32 bits so that a person can copy it easily from the trace.
    return Mix(mixed) & 0xFFFFFFFFu;
}

std::uint64_t ReadSeed()
{
    std::wstring text = EnvironmentText(L"DUVANTEL_SIM_SEED");
    std::uint64_t seed = 0;
    if (text.empty()) {
        seed = RandomSeed();
        Trace("dll seed %llu (random)", static_cast<unsigned long long>(seed));
    } else if (ParseSeed(text, seed)) {
        Trace("dll seed %llu", static_cast<unsigned long long>(seed));
    } else {
        seed = RandomSeed();
        Trace("dll seed error: %s; using %llu (random)", SeedError(text).c_str(),
              static_cast<unsigned long long>(seed));
    }
    return seed;
}

FaultPlan ReadFaults()
{
    std::wstring text = EnvironmentText(L"DUVANTEL_SIM_FAULTS");
    FaultPlan plan;
    if (text.empty()) {
        Trace("dll faults none");
        return plan;
    }
    std::string error;
    if (ParseFaults(text, plan, error)) {
        Trace("dll faults %s accepted", QuotedText(text.data(), text.size()).text);
        return plan;
    }
    // A bad text must not leave half a plan in force: the device runs
    // healthy, and says why.
    Trace("dll faults error: %s; the device runs without faults", error.c_str());
    std::string message = "DuvantelSimulator: DUVANTEL_SIM_FAULTS refused: " + error + "\n";
    OutputDebugStringA(message.c_str());
    return FaultPlan();
}

}  // namespace

void StartSimulator(HINSTANCE instance)
{
    SetModuleInstance(instance);
    std::wstring tracePath = EnvironmentText(L"DUVANTEL_SIM_TRACE");
    TraceStart(tracePath.c_str());
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(instance, path, MAX_PATH);
    Trace("dll attach %s", Utf8Text(path).text);
    std::uint64_t seed = ReadSeed();
    TheDevice().Start(seed, ReadFaults());
}

void StopSimulator(bool processExit)
{
    Trace("dll detach (%s, objects %ld, locks %ld)", processExit ? "process exit" : "FreeLibrary",
          static_cast<long>(LiveObjects()), static_cast<long>(ServerLocks()));
    TraceStop();
}

}  // namespace sim
