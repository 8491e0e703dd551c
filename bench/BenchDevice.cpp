/*
 * Registers the simulator by running its own DllRegisterServer in this process, and supplies the
 * variables for the programs started afterwards.
 */
#include "BenchDevice.h"

#include <windows.h>

bool RegisterSimulator(const std::string& dllPath)
{
    const HMODULE hSimulator = ::LoadLibraryA(dllPath.c_str());
    if (hSimulator == nullptr)
        return false;
    const auto pfnRegister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        ::GetProcAddress(hSimulator, "DllRegisterServer"));
    // Called before FreeLibrary, since the pointer is valid only while the DLL stays loaded; a
    // missing export counts as failure.
    const bool bRegistered = pfnRegister != nullptr && SUCCEEDED(pfnRegister());
    ::FreeLibrary(hSimulator);
    return bRegistered;
}

std::vector<std::pair<std::string, std::string>> BenchDeviceEnvironment()
{
    // Empty texts: no faults and no trace, whatever the caller's
    // environment says.
    return {
        {"DUVANTEL_SIM_SEED", "20261222"}, {"DUVANTEL_SIM_FAULTS", ""}, {"DUVANTEL_SIM_TRACE", ""}};
}
