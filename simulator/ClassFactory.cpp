/*
 * Hands out class factories that create either modules or the runtime object, and works the
 * simulated device's faults into that creation. CreateClassFactory picks the kind from the class
 * id and gives the caller its one reference. From then on CreateInstance enters the device's gate,
 * checks its arguments, then the faults, and only after these asks for an object. Both factory
 * methods trace their result, and LockServer works on a lock count that the factories share.
 */
#include "ClassFactory.h"

#include <cstdio>
#include <new>

#include "ComBarrier.h"
#include "ModuleObject.h"
#include "RuntimeObject.h"
#include "ServerLifetime.h"
#include "TracedObject.h"
#include "SimulatedDevice.h"
#include "Trace.h"
#include "device/ModuleInterfaces.h"

namespace sim
{

namespace
{

class ClassFactory final : public TracedObject<IClassFactory, &IID_IClassFactory>
{
public:
    explicit ClassFactory(bool makesRuntime)
        : TracedObject(ObjectKind::Factory), m_makesRuntime(makesRuntime)
    {
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return Guarded(
            [&]
            {
                const char* outerText = outer ? "outer" : "null";
                // Enter comes before the argument checks, so a call with bad arguments passes
                // through the gate too. Its verdict counts only once the arguments are accepted.
                Gate gate = TheDevice().Enter(m_makesRuntime ? Operation::CreateRuntime
                                                             : Operation::CreateModule);
                HRESULT hr;
                char created[32] = "";
                if (!object)
                {
                    hr = E_POINTER;
                }
                else
                {
                    *object = nullptr;
                    // The order decides which error the caller sees: aggregation first, then
                    // refused faults, then the gate's failure. The two faults after the runtime
                    // branch therefore touch module factories only.
                    if (outer)
                        hr = CLASS_E_NOAGGREGATION;
                    else if (TheDevice().FaultsRefused())
                        hr = kFaultsRefused;
                    else if (FAILED(gate.hr))
                        hr = gate.hr;
                    else if (m_makesRuntime)
                        hr = CreateRuntimeObject(iid, object, created);
                    else if (TheDevice().CreatesNoModule())
                        hr = S_OK;  // a broken factory: success, and no object
                    else if (TheDevice().CreatesSameModule())
                        hr = ModuleObject::CreateShared(iid, object, created);
                    else
                        hr = ModuleObject::Create(iid, object, created);
                }
                char detail[40] = "";
                if (SUCCEEDED(hr))
                    // A null object gave E_POINTER above: on success there is one.
                    // cppcheck-suppress nullPointerRedundantCheck
                    std::snprintf(detail, sizeof detail, " %s", *object ? created : "null");
                Trace("%s CreateInstance(%s, %s) -> %s%s%s", m_ref.Name(), outerText,
                      InterfaceText(iid).text, HresultText(hr).text, detail, gate.note);
                return hr;
            });
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        HRESULT hr = S_OK;
        if (lock)
            AddServerLock();
        else if (!RemoveServerLock())
            hr = E_UNEXPECTED;  // more unlocks than locks
        Trace("%s LockServer(%s) -> %s (locks %ld)", m_ref.Name(), lock ? "TRUE" : "FALSE",
              HresultText(hr).text, static_cast<long>(ServerLocks()));
        return hr;
    }

private:
    bool m_makesRuntime;
};

}  // namespace

HRESULT CreateClassFactory(REFCLSID clsid, REFIID iid, void** factory, char (&createdName)[32])
{
    bool module = IsEqualCLSID(clsid, CLSID_Module);
    bool runtime = IsEqualCLSID(clsid, CLSID_ModuleRuntime);
    if (!module && !runtime)
        return CLASS_E_CLASSNOTAVAILABLE;
    ClassFactory* created = new (std::nothrow) ClassFactory(runtime);
    if (!created)
        return E_OUTOFMEMORY;
    std::snprintf(createdName, sizeof createdName, "%s", created->Name());
    HRESULT hr = created->QueryInterface(iid, factory);
    // A successful QueryInterface took a reference for the caller, so the creator's own is dropped
    // here. If the interface was refused, this was the last one, which is why the name is copied
    // beforehand.
    created->Release();
    return hr;
}

}  // namespace sim
