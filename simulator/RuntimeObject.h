// The module runtime object, CLSID_ModuleRuntime, whose Shutdown ends the
// component's work in the process: afterwards no module object can be made
// and the device answers no more.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace sim
{

// Makes an object and asks it for iid, as IClassFactory::CreateInstance
// does; the name of the new object goes into createdName for the trace.
HRESULT CreateRuntimeObject(REFIID iid, void** object, char (&createdName)[32]);

}  // namespace sim
