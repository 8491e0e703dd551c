// SimulatorSettingsCheck.exe: reads DUVANTEL_SIM_FAULTS and DUVANTEL_SIM_SEED
// from its environment with the simulator's own parsers, as the DLL does when
// it is loaded, and says why a text would be refused. tools/run asks it
// before it starts anything, so that a mistyped fault text is refused there
// instead of being noted only in the trace.
//
// Exit status 0 when both are accepted (or unset), 1 when one is refused,
// with a line on standard output for each refusal.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../FaultPlan.h"
#include "../SeedText.h"
#include "../SettingsSource.h"

int main()
{
    bool accepted = true;
    std::wstring faults = sim::EnvironmentText(L"DUVANTEL_SIM_FAULTS");
    sim::FaultPlan plan;
    std::string error;
    if (!faults.empty() && !sim::ParseFaults(faults, plan, error))
    {
        std::printf("DUVANTEL_SIM_FAULTS refused: %s\n", error.c_str());
        accepted = false;
    }
    std::wstring seedText = sim::EnvironmentText(L"DUVANTEL_SIM_SEED");
    std::uint64_t seed = 0;
    if (!seedText.empty() && !sim::ParseSeed(seedText, seed))
    {
        std::printf("DUVANTEL_SIM_SEED refused: %s\n", sim::SeedError(seedText).c_str());
        accepted = false;
    }
    std::fflush(stdout);
    return accepted ? 0 : 1;
}
