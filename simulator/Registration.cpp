// DllRegisterServer and DllUnregisterServer: the two classes under
// HKEY_CLASSES_ROOT\CLSID, each with InprocServer32 naming this DLL and the
// Apartment threading model. Per-user registration would not do: Wine's COM
// does not read HKCU\Software\Classes. Registering writes nothing while
// either class names another DLL (the real component, or another copy of
// the simulator): the simulator never takes a component's place, whoever
// registers it (a script, an installer, regsvr32 by hand), and half the
// component would be worse than none. Unregistering removes exactly the
// values that registering writes, and a key only once it is left empty; a
// class that another DLL has registered since is left as it is, so that
// removing the simulator never removes the real component's registration.
// Always in the 32-bit view, the one a 32-bit DLL is looked up in.
#include <windows.h>

#include <olectl.h>
#include <cstdio>
#include <string>

#include "ComBarrier.h"
#include "RegistrationNotice.h"
#include "ServerPath.h"
#include "Startup.h"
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
constexpr REGSAM kView = KEY_WOW64_32KEY;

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
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE | kView, nullptr, &key, nullptr);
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
    LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0,
                                KEY_SET_VALUE | KEY_QUERY_VALUE | kView, &key);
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
        removed = IsGone(RegDeleteKeyExW(HKEY_CLASSES_ROOT, path.c_str(), kView, 0)) && removed;
    return removed;
}

// The path the class's InprocServer32 names, or empty when it names none.
std::wstring RegisteredServer(const std::wstring& classKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), 0,
                      KEY_QUERY_VALUE | kView, &key) != ERROR_SUCCESS)
        return std::wstring();
    DWORD type = 0;
    DWORD bytes = 0;
    std::wstring value;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t))
    {
        value.assign(bytes / sizeof(wchar_t), L'\0');
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]),
                             &bytes) != ERROR_SUCCESS)
            value.clear();
        value.resize(bytes / sizeof(wchar_t));
    }
    RegCloseKey(key);
    return sim::ServerPathOfValue(value, type);
}

bool NamesAnotherDll(const std::wstring& server, const std::wstring& self)
{
    return !server.empty() && !sim::SameFile(server, self);
}

bool RemoveClass(const ServerClass& serverClass)
{
    std::wstring key = ClassKey(*serverClass.clsid);
    // Registered since by another DLL (the real component, say): that
    // registration is not ours to remove.
    if (NamesAnotherDll(RegisteredServer(key), sim::ThisDllPath()))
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

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

void RefuseForeignClass(const ServerClass& serverClass, const std::wstring& server,
                        const std::wstring& self)
{
    char reason[800];
    std::snprintf(reason, sizeof reason, "%s is registered for %s",
                  sim::ClassText(*serverClass.clsid).text,
                  sim::QuotedText(server.c_str(), server.size()).text);
    wchar_t clsid[40] = L"";
    StringFromGUID2(*serverClass.clsid, clsid, 40);
    sim::ReportRegistrationRefused(
        reason, std::wstring(L"nothing is registered: the class ") + clsid +
                    L" is registered already, for " + Quoted(server) + L", not for " +
                    Quoted(self) +
                    L". That is the Duvantel module or another copy of the simulator, and it "
                    L"is left as it is.");
}

void RefuseUnwritable(const std::wstring& key, LONG status)
{
    char reason[400];
    std::snprintf(reason, sizeof reason, "cannot write %s (error %ld)",
                  sim::Utf8Text(key.c_str()).text, static_cast<long>(status));
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(status), 0, text, 512, nullptr);
    std::wstring message = L"nothing is registered: HKEY_CLASSES_ROOT\\" + key +
                           L" cannot be written (error " + std::to_wstring(status) + L": " + text;
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    message += L")";
    if (status == ERROR_ACCESS_DENIED)
        message += L": run it as administrator";
    sim::ReportRegistrationRefused(reason, message + L".");
}

// Every class checked before the first is written.
bool AllClassesFree(const std::wstring& self)
{
    for (const ServerClass& serverClass : kClasses)
    {
        const std::wstring server = RegisteredServer(ClassKey(*serverClass.clsid));
        if (NamesAnotherDll(server, self))
        {
            RefuseForeignClass(serverClass, server, self);
            return false;
        }
    }
    return true;
}

LONG WriteClass(const ServerClass& serverClass, const std::wstring& self, std::wstring& failedKey)
{
    const std::wstring key = ClassKey(*serverClass.clsid);
    failedKey = key;
    LONG status = WriteKey(key, serverClass.description, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    failedKey = key + L"\\InprocServer32";
    return WriteKey(failedKey, self.c_str(), kThreadingModel);
}

HRESULT Register()
{
    const std::wstring self = sim::ThisDllPath();
    if (self.empty())
        return SELFREG_E_CLASS;
    if (!AllClassesFree(self))
        return SELFREG_E_CLASS;
    for (const ServerClass& serverClass : kClasses)
    {
        std::wstring failedKey;
        const LONG status = WriteClass(serverClass, self, failedKey);
        if (status != ERROR_SUCCESS)
        {
            // Half a registration helps nobody.
            Unregister();
            RefuseUnwritable(failedKey, status);
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

}  // namespace

STDAPI DllRegisterServer()
{
    sim::EnsureTraceStarted();
    HRESULT hr = sim::Guarded([&] { return Register(); });
    sim::Trace("dll DllRegisterServer() -> %s", sim::HresultText(hr).text);
    return hr;
}

STDAPI DllUnregisterServer()
{
    sim::EnsureTraceStarted();
    HRESULT hr = sim::Guarded([&] { return Unregister(); });
    sim::Trace("dll DllUnregisterServer() -> %s", sim::HresultText(hr).text);
    return hr;
}
