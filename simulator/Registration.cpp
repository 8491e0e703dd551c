// DllRegisterServer and DllUnregisterServer: the two classes under
// HKEY_LOCAL_MACHINE\Software\Classes\CLSID, in the 32-bit view (the one a
// 32-bit DLL is looked up in), each with InprocServer32 naming this DLL and
// the Apartment threading model. Never through HKEY_CLASSES_ROOT, which
// for an elevated process merges the user's own classes over the
// machine's (see OwnClass.h). Per-user registration would not do either:
// Wine's COM does not read HKCU\Software\Classes.
//
// Registering writes nothing while either class holds anything but what
// the simulator writes for this very file (OwnClass.h's rule): the
// simulator never takes a component's place, whoever registers it (a
// script, an installer, regsvr32 by hand), and half the component would be
// worse than none. Unregistering touches a class only while its
// InprocServer32 names this DLL, and then removes only the values still
// equal to the ones it writes, and a key only once it is left empty: what
// another program wrote, or registered since, stays as it is.
#include <windows.h>

#include <olectl.h>
#include <cstdio>
#include <string>

#include "ComBarrier.h"
#include "OwnClass.h"
#include "RegistrationNotice.h"
#include "ServerPath.h"
#include "Startup.h"
#include "Trace.h"

namespace
{

using sim::ClassKey;
using sim::kClassesView;
using sim::SimulatorClass;

LONG SetString(HKEY key, const wchar_t* name, const wchar_t* value)
{
    DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

LONG WriteKey(const std::wstring& path, const wchar_t* defaultValue, const wchar_t* threadingModel)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(SIM_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE | kClassesView, nullptr, &key, nullptr);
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

// A string value as this DLL wrote it (or, for the server, one that names
// this DLL however it is spelled).
bool HoldsOurs(HKEY key, const wchar_t* name, const wchar_t* ours, const std::wstring& self)
{
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return false;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &bytes) !=
        ERROR_SUCCESS)
        return false;
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    if (ours == nullptr)
    {
        const std::wstring server = sim::ServerPathOfValue(text, type);
        return (type == REG_SZ || type == REG_EXPAND_SZ) && !server.empty() &&
               sim::SameFile(server, self);
    }
    return type == REG_SZ && text == ours;
}

struct OurValue
{
    const wchar_t* name;
    const wchar_t* data;  // null: the server, this DLL
};

// Deletes those of the values that still equal ours, then the key itself
// if nothing else is left in it. True when none of ours remains.
bool RemoveOurValues(const std::wstring& path, const OurValue* values, size_t count,
                     const std::wstring& self)
{
    bool removed = true;
    {
        const ClassKey key(path, KEY_SET_VALUE | KEY_QUERY_VALUE);
        if (!key.Get())
            return true;
        for (size_t i = 0; i < count; ++i)
        {
            if (HoldsOurs(key.Get(), values[i].name, values[i].data, self))
                removed = IsGone(RegDeleteValueW(key.Get(), values[i].name)) && removed;
        }
        DWORD subkeys = 0;
        DWORD valuesLeft = 0;
        if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                             &valuesLeft, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            subkeys != 0 || valuesLeft != 0)
            return removed;
    }
    return IsGone(RegDeleteKeyExW(SIM_CLASSES_ROOT, path.c_str(), kClassesView, 0)) && removed;
}

bool NamesThisDll(const std::wstring& serverKey, const std::wstring& self)
{
    const ClassKey key(serverKey, KEY_QUERY_VALUE);
    return key.Get() && HoldsOurs(key.Get(), nullptr, nullptr, self);
}

bool RemoveClass(const SimulatorClass& simulatorClass, const std::wstring& self)
{
    const std::wstring key = sim::ClassKeyPath(*simulatorClass.clsid);
    // A class whose server is not this DLL (the real component's, another
    // program's, registered before or since) is not ours to touch at all.
    if (!NamesThisDll(key + L"\\InprocServer32", self))
        return true;
    const OurValue serverValues[] = {{L"", nullptr},
                                     {L"ThreadingModel", sim::kSimulatorThreadingModel}};
    const OurValue classValues[] = {{L"", simulatorClass.description}};
    const bool serverRemoved = RemoveOurValues(key + L"\\InprocServer32", serverValues, 2, self);
    const bool classRemoved = RemoveOurValues(key, classValues, 1, self);
    return serverRemoved && classRemoved;
}

HRESULT Unregister()
{
    const std::wstring self = sim::ThisDllPath();
    if (self.empty())
        return SELFREG_E_CLASS;
    bool removed = true;
    for (const SimulatorClass& simulatorClass : sim::kSimulatorClasses)
        removed = RemoveClass(simulatorClass, self) && removed;
    return removed ? S_OK : SELFREG_E_CLASS;
}

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

void RefuseForeignClass(const SimulatorClass& simulatorClass, const sim::ClassShape& shape,
                        const std::wstring& self)
{
    wchar_t clsid[40] = L"";
    StringFromGUID2(*simulatorClass.clsid, clsid, 40);
    char reason[800];
    std::wstring message;
    if (!shape.server.empty())
    {
        std::snprintf(reason, sizeof reason, "%s is registered for %s",
                      sim::ClassText(*simulatorClass.clsid).text,
                      sim::QuotedText(shape.server.c_str(), shape.server.size()).text);
        message = std::wstring(L"nothing is registered: the class ") + clsid +
                  L" is registered already, for " + Quoted(shape.server) + L", not for " +
                  Quoted(self) +
                  L". That is the Duvantel module or another copy of the simulator, and it "
                  L"is left as it is.";
    }
    else
    {
        std::snprintf(reason, sizeof reason, "%s holds what the simulator does not write: %s",
                      sim::ClassText(*simulatorClass.clsid).text,
                      sim::Utf8Text(shape.firstForeign.c_str()).text);
        message = std::wstring(L"nothing is registered: the class ") + clsid +
                  L" is registered already, not as the simulator registers it: " +
                  sim::kClassesRootName + L"CLSID\\" + clsid + L" holds " + shape.firstForeign +
                  L". That is the Duvantel module's or another program's registration, and it "
                  L"is left as it is.";
    }
    sim::ReportRegistrationRefused(reason, message);
}

void RefuseUnwritable(const std::wstring& key, LONG status)
{
    char reason[400];
    std::snprintf(reason, sizeof reason, "cannot write %s (error %ld)",
                  sim::Utf8Text(key.c_str()).text, static_cast<long>(status));
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(status), 0, text, 512, nullptr);
    std::wstring message = L"nothing is registered: HKEY_LOCAL_MACHINE\\" + key +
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
    for (const SimulatorClass& simulatorClass : sim::kSimulatorClasses)
    {
        const sim::ClassShape shape = sim::InspectClass(simulatorClass, self);
        if (shape.kind == sim::ClassShape::kForeign)
        {
            RefuseForeignClass(simulatorClass, shape, self);
            return false;
        }
    }
    return true;
}

LONG WriteClass(const SimulatorClass& simulatorClass, const std::wstring& self,
                std::wstring& failedKey)
{
    const std::wstring key = sim::ClassKeyPath(*simulatorClass.clsid);
    failedKey = key;
    LONG status = WriteKey(key, simulatorClass.description, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    failedKey = key + L"\\InprocServer32";
    return WriteKey(failedKey, self.c_str(), sim::kSimulatorThreadingModel);
}

HRESULT Register()
{
    const std::wstring self = sim::ThisDllPath();
    if (self.empty())
        return SELFREG_E_CLASS;
    if (!AllClassesFree(self))
        return SELFREG_E_CLASS;
    for (const SimulatorClass& simulatorClass : sim::kSimulatorClasses)
    {
        std::wstring failedKey;
        const LONG status = WriteClass(simulatorClass, self, failedKey);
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
