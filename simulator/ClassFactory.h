// The class factories that DllGetClassObject hands out, one for each of
// CLSID_Module and CLSID_ModuleRuntime.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace sim
{

// CLASS_E_CLASSNOTAVAILABLE for any other class. On success *factory holds
// one reference to a new factory; createdName gets its trace name.
HRESULT CreateClassFactory(REFCLSID clsid, REFIID iid, void** factory, char (&createdName)[32]);

}  // namespace sim
