// The exports of the in-process server, listed undecorated in
// DuvantelSimulator.def, and the DLL entry point.
#include <windows.h>

#include <cstdio>
#include <olectl.h>

#include "ClassFactory.h"
#include "ComBarrier.h"
#include "ServerLifetime.h"
#include "Startup.h"
#include "Trace.h"

// The loader's signature, reserved not const.
// cppcheck-suppress constParameter
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason)
    {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        try
        {
            sim::StartSimulator(instance);
        }
        catch (...)
        {
            // Only allocation can fail there (naming the DLL in the trace):
            // it still loads, and works.
        }
        break;
    case DLL_PROCESS_DETACH:
        sim::StopSimulator(reserved != nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    return sim::Guarded(
        [&]
        {
            HRESULT hr;
            char created[32] = "";
            sim::EnsureDeviceStarted();
            if (!object)
            {
                hr = E_POINTER;
            }
            else
            {
                *object = nullptr;
                hr = sim::CreateClassFactory(clsid, iid, object, created);
            }
            sim::Trace("dll DllGetClassObject(%s, %s) -> %s%s%s", sim::ClassText(clsid).text,
                       sim::InterfaceText(iid).text, sim::HresultText(hr).text,
                       SUCCEEDED(hr) ? " " : "", SUCCEEDED(hr) ? created : "");
            return hr;
        });
}

STDAPI DllCanUnloadNow()
{
    LONG objects = sim::LiveObjects();
    LONG locks = sim::ServerLocks();
    HRESULT hr = (objects == 0 && locks == 0) ? S_OK : S_FALSE;
    sim::Trace("dll DllCanUnloadNow() -> %s (objects %ld, locks %ld)", sim::HresultText(hr).text,
               static_cast<long>(objects), static_cast<long>(locks));
    return hr;
}
