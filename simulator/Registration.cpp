// DllRegisterServer and DllUnregisterServer: the two classes under
// HKEY_CLASSES_ROOT\CLSID, each with InprocServer32 naming this DLL and the
// Apartment threading model. Per-user registration would not do: Wine's COM
// does not read HKCU\Software\Classes. Unregistering removes exactly the
// values that registering writes, and a key only once it is left empty; a
// class that another DLL has registered since is left as it is, so that
// removing the simulator never removes the real component's registration.
#include <windows.h>

#include <olectl.h>
#include <string>

#include "ComBarrier.h"
#include "ServerLifetime.h"
#include "Trace.h"
#include "device/ModuleInterfaces.h"

namespace
{

struct ServerClass
{
    const CLSID* clsid;
    const wchar_t* description;
};

constexpr ServerClass kClasses[] = {
    {&CLSID_Module, L"Duvantel Module (device simulator)"},
    {&CLSID_ModuleRuntime, L"Duvantel Module Runtime (device simulator)"},
};

constexpr wchar_t kThreadingModel[] = L"Apartment";

std::wstring ClassKey(const CLSID& clsid)
{
    wchar_t text[40] = L"";
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

LONG SetString(HKEY key, const wchar_t* name, const wchar_t* value)
{
    DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

LONG WriteKey(const std::wstring& path, const wchar_t* defaultValue, const wchar_t* threadingModel)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = SetString(key, nullptr, defaultValue);
    if (status == ERROR_SUCCESS && threadingModel)
        status = SetString(key, L"ThreadingModel", threadingModel);
    RegCloseKey(key);
    return status;
}

bool IsGone(LONG status)
{
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Deletes the named values, then the key itself if nothing else is left in
// it. True when none of ours remains.
bool RemoveKey(const std::wstring& path, const wchar_t* const* values, size_t valueCount)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS)
        return false;
    bool removed = true;
    for (size_t i = 0; i < valueCount; ++i)
        removed = IsGone(RegDeleteValueW(key, values[i])) && removed;
    DWORD subkeys = 0;
    DWORD valuesLeft = 0;
    status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                              &valuesLeft, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && subkeys == 0 && valuesLeft == 0)
        removed = IsGone(RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str())) && removed;
    return removed;
}

// The DLL the class's InprocServer32 names, or empty when it names none.
std::wstring RegisteredServer(const std::wstring& classKey)
{
    wchar_t server[MAX_PATH + 1] = L"";
    DWORD bytes = sizeof server - sizeof server[0];
    const LONG status = RegGetValueW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(),
                                     nullptr, RRF_RT_REG_SZ, nullptr, server, &bytes);
    return status == ERROR_SUCCESS ? std::wstring(server) : std::wstring();
}

bool IsThisDll(const std::wstring& path)
{
    wchar_t self[MAX_PATH] = L"";
    const DWORD length = GetModuleFileNameW(sim::ModuleInstance(), self, MAX_PATH);
    return length != 0 && length < MAX_PATH && _wcsicmp(self, path.c_str()) == 0;
}

bool RemoveClass(const ServerClass& serverClass)
{
    std::wstring key = ClassKey(*serverClass.clsid);
    // Registered since by another DLL (the real component, say): that
    // registration is not ours to remove.
    const std::wstring server = RegisteredServer(key);
    if (!server.empty() && !IsThisDll(server))
        return true;
    const wchar_t* serverValues[] = {L"", L"ThreadingModel"};
    const wchar_t* classValues[] = {L""};
    bool serverRemoved = RemoveKey(key + L"\\InprocServer32", serverValues, 2);
    bool classRemoved = RemoveKey(key, classValues, 1);
    return serverRemoved && classRemoved;
}

HRESULT Unregister()
{
    bool removed = true;
    for (const ServerClass& serverClass : kClasses)
        removed = RemoveClass(serverClass) && removed;
    return removed ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

STDAPI DllRegisterServer()
{
    HRESULT hr = sim::Guarded(
        [&]
        {
            wchar_t path[MAX_PATH] = L"";
            DWORD length = GetModuleFileNameW(sim::ModuleInstance(), path, MAX_PATH);
            if (length == 0 || length >= MAX_PATH)
                return SELFREG_E_CLASS;
            for (const ServerClass& serverClass : kClasses)
            {
                std::wstring key = ClassKey(*serverClass.clsid);
                if (WriteKey(key, serverClass.description, nullptr) != ERROR_SUCCESS ||
                    WriteKey(key + L"\\InprocServer32", path, kThreadingModel) != ERROR_SUCCESS)
                {
                    // Half a registration helps nobody.
                    Unregister();
                    return SELFREG_E_CLASS;
                }
            }
            return S_OK;
        });
    sim::Trace("dll DllRegisterServer() -> %s", sim::HresultText(hr).text);
    return hr;
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = sim::Guarded([&] { return Unregister(); });
    sim::Trace("dll DllUnregisterServer() -> %s", sim::HresultText(hr).text);
    return hr;
}
