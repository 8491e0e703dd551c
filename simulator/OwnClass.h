// The one rule of which class registration is the simulator's own. A class
// key is ours only while it holds exactly what DllRegisterServer writes:
// the description as its default, an InprocServer32 whose default names
// this very file and whose ThreadingModel is Apartment, nothing else. Any
// other value, type, subkey (LocalServer32, InprocHandler32, TreatAs,
// ProgID, AppID, ...) or an InprocServer32 naming no DLL makes it another
// program's: registering refuses it, and unregistering leaves it whole.
// The keys are read in HKEY_LOCAL_MACHINE\Software\Classes, 32-bit view,
// named as such: an elevated process's (or SYSTEM's) HKEY_CLASSES_ROOT
// merges the user's own HKCU\Software\Classes over it, which any user can
// fill with a class that hides the machine's.
#pragma once

#include <windows.h>

#include <string>

namespace sim
{

struct SimulatorClass
{
    const CLSID* clsid;
    const wchar_t* description;
};

extern const SimulatorClass kSimulatorClasses[2];
extern const wchar_t kSimulatorThreadingModel[];

// Every key of ours is opened with this view and under this root.
constexpr REGSAM kClassesView = KEY_WOW64_32KEY;
#define SIM_CLASSES_ROOT HKEY_LOCAL_MACHINE
constexpr wchar_t kClassesRootName[] = L"HKEY_LOCAL_MACHINE\\Software\\Classes\\";

// "Software\\Classes\\CLSID\\{...}", under HKEY_LOCAL_MACHINE.
std::wstring ClassKeyPath(const CLSID& clsid);

// A class key opened in our view, closed on every way out; Get() is null
// when it could not be opened.
class ClassKey
{
public:
    ClassKey(const std::wstring& path, REGSAM access)
    {
        if (RegOpenKeyExW(SIM_CLASSES_ROOT, path.c_str(), 0, access | kClassesView, &m_key) !=
            ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~ClassKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    ClassKey(const ClassKey&) = delete;
    ClassKey& operator=(const ClassKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

struct ClassShape
{
    enum Kind
    {
        kAbsent,   // no key, or only what is left of ours: the description, empty keys
        kOurs,     // exactly what the simulator writes, for this file
        kForeign,  // anything else
    } kind = kAbsent;
    // The DLL a foreign InprocServer32 names, when it names one.
    std::wstring server;
    // Otherwise the first thing that is not ours, as a person reads it:
    // "the subkey LocalServer32", "the value ThreadingModel of
    // InprocServer32 (REG_SZ)".
    std::wstring firstForeign;
};

ClassShape InspectClass(const SimulatorClass& simulatorClass, const std::wstring& self);

}  // namespace sim
