// Names for the result codes a caller of the component meets most, for
// traces and reports: one table, so that the simulator's trace, the check's
// report and the tests' logs call a code by the same name.
#pragma once

#include <windows.h>
#include <olectl.h>

struct NamedResult
{
    HRESULT hr;
    const char* pszName;
};

inline constexpr NamedResult kResultNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_POINTER, "E_POINTER"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_ABORT, "E_ABORT"},
    {E_HANDLE, "E_HANDLE"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {REGDB_E_IIDNOTREG, "REGDB_E_IIDNOTREG"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
    {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    // The device simulator's answer to every creation while its fault text
    // (or a recording it names) is refused.
    {static_cast<HRESULT>(0xA0040001), "SIMULATOR_E_FAULTS_REFUSED"},
};

// The code's name, or null for a code not in the table.
inline const char* KnownResultName(HRESULT hr)
{
    for (const NamedResult& named : kResultNames)
    {
        if (named.hr == hr)
            return named.pszName;
    }
    return nullptr;
}
