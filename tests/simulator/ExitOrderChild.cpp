/*
 * Walks a COM module from creation through scan, activation and readings to Close, then shuts the
 * runtime down, and reports whether the DLL is still in the process once COM has ended. Each stage
 * runs in a scope of its own, so its holders let go of their objects before the next stage begins
 * and before CoUninitialize.
 */
#include "ExitOrderChild.h"

#include <objbase.h>

#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"

int RunExitOrderChild()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    {
        InterfaceHolder<IModule> module;
        if (FAILED(CoCreateInstance(CLSID_Module, nullptr,
                                    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule,
                                    module.PutVoid())))
            return 2;
        if (FAILED(module->Open(0)) || FAILED(module->Configure(10000)))
            return 3;
        {
            InterfaceHolder<IUnknown> device;
            InterfaceHolder<IModuleIdentity> identity;
            if (FAILED(module->GetDevice(device.Put())) ||
                FAILED(device->QueryInterface(IID_IModuleIdentity, identity.PutVoid())))
                return 4;
            // The identity pointer holds a reference of its own, so GetName still has an object to
            // work on.
            device.Clear();
            BstrHolder name;
            identity->GetName(name.Put());
        }
        {
            VariantHolder targets;
            BYTE found = 0;
            // The string carries bytes, not characters: one address gives SysStringByteLen 1 where
            // SysStringLen would give 0.
            if (FAILED(module->Scan(&found, 2, targets.Put())) || targets->vt != VT_BSTR ||
                SysStringByteLen(targets->bstrVal) == 0)
                return 5;
            if (FAILED(module->SelectTarget(*reinterpret_cast<const BYTE*>(targets->bstrVal))) ||
                FAILED(module->Activate()))
                return 6;
        }
        const LONG valueNumbers[] = {2, 1, 20, 21};
        for (LONG number : valueNumbers)
        {
            VariantHolder value;
            if (FAILED(module->GetConfigValue(number, value.Put())))
                return 7;
        }
        USHORT raw = 0;
        if (FAILED(module->ReadRaw(7, &raw)) || FAILED(module->ReadRaw(6, &raw)))
            return 8;
        module->Halt(0);
        module->Close(-1);
    }
    {
        InterfaceHolder<IModuleRuntime> runtime;
        if (FAILED(CoCreateInstance(CLSID_ModuleRuntime, nullptr,
                                    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                    IID_IModuleRuntime, runtime.PutVoid())))
            return 9;
        runtime->Shutdown();
    }
    CoUninitialize();
    // GetModuleHandleW adds no reference, so asking does not itself keep the DLL loaded.
    return GetModuleHandleW(L"DuvantelSimulator.dll") ? kChildStillLoadedAtUninitialize
                                                      : kChildUnloadedAtUninitialize;
}
