// The device object that IModule::GetDevice yields: a view of the sensor
// that answers IModuleIdentity with the device's display name. A fault can
// make it a bare object that answers IUnknown only.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace sim
{

// Each makes a new object with one reference, handed to the caller in
// *device, and writes the object's trace name into createdName.
HRESULT CreateDeviceObject(IUnknown** device, char (&createdName)[32]);
HRESULT CreateBareDeviceObject(IUnknown** device, char (&createdName)[32]);

}  // namespace sim
