#include "SettingsSource.h"

#include <windows.h>

#include <utility>

namespace sim
{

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

namespace
{

// Closes the handle on every way out.
class TokenHandle
{
public:
    TokenHandle()
    {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &m_handle))
            m_handle = nullptr;
    }
    ~TokenHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

// Elevated, or not known to be otherwise. Under Wine every process is.
bool ProcessIsElevated()
{
    TokenHandle token;
    if (!token.Get())
        return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

bool AdministratorAllowed()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAllowanceKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS)
        return false;
    LONG result = RegQueryValueExW(key, kAllowanceValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

}  // namespace

SimulatorSettings ReadSimulatorSettings()
{
    SimulatorSettings settings;
    settings.tracePath = EnvironmentText(L"DUVANTEL_SIM_TRACE");
    settings.seedText = EnvironmentText(L"DUVANTEL_SIM_SEED");
    settings.faultsText = EnvironmentText(L"DUVANTEL_SIM_FAULTS");
    const bool anySet = !settings.tracePath.empty() || !settings.seedText.empty() ||
                        !settings.faultsText.empty();
    if (!anySet || !ProcessIsElevated() || AdministratorAllowed())
        return settings;
    std::string names;
    for (const auto& [name, value] : {std::make_pair("DUVANTEL_SIM_TRACE", &settings.tracePath),
                                      std::make_pair("DUVANTEL_SIM_SEED", &settings.seedText),
                                      std::make_pair("DUVANTEL_SIM_FAULTS", &settings.faultsText)})
    {
        if (!value->empty())
            names += (names.empty() ? "" : ", ") + std::string(name);
    }
    const std::string line =
        "DuvantelSimulator: " + names +
        " ignored: the process is elevated, and no administrator has allowed "
        "the environment here (HKLM\\Software\\Policies\\DuvantelExample\\Simulator, "
        "HonourEnvironment = 1, 32-bit view)\n";
    OutputDebugStringA(line.c_str());
    return SimulatorSettings();
}

}  // namespace sim
