// Where the simulator's settings come from: the DUVANTEL_SIM_* variables of
// the process environment, unless the process is elevated and no
// administrator has allowed that on the machine. An elevated process of a
// user takes its environment from that user's HKCU\Environment, which the
// same user's unelevated programs can write: without the allowance they
// could point an elevated program's simulator at any file.
#pragma once

#include <string>

namespace sim
{

// The allowance, machine-wide, in the registry's 32-bit view (where this
// 32-bit DLL reads): the DWORD value HonourEnvironment = 1.
inline constexpr wchar_t kAllowanceKey[] = L"Software\\Policies\\DuvantelExample\\Simulator";
inline constexpr wchar_t kAllowanceValue[] = L"HonourEnvironment";

struct SimulatorSettings
{
    std::wstring tracePath;
    std::wstring seedText;
    std::wstring faultsText;
};

// The three variables, or none of them (with one line on OutputDebugString
// naming those that were set) where they are not honoured. Reads the
// registry: never under the loader lock.
SimulatorSettings ReadSimulatorSettings();

// A variable of the process environment; empty when it is unset or empty.
std::wstring EnvironmentText(const wchar_t* name);

}  // namespace sim
