#include "ClassFactory.h"

#include <cstdio>
#include <new>

#include "ComBarrier.h"
#include "ModuleObject.h"
#include "RuntimeObject.h"
#include "ServerLifetime.h"
#include "SimulatedDevice.h"
#include "Trace.h"
#include "device/ModuleInterfaces.h"

namespace sim {

namespace {

LONG g_serial = 0;

class ClassFactory final : public IClassFactory
{
public:
    explicit ClassFactory(bool makesRuntime) : m_ref("Factory", g_serial), m_makesRuntime(makesRuntime) {}

    const char* Name() const { return m_ref.Name(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return TraceQueryInterface(m_ref, iid, E_POINTER);
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return TraceQueryInterface(m_ref, iid, E_NOINTERFACE);
        TraceQueryInterface(m_ref, iid, S_OK);
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return m_ref.AddRef(); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG refs = m_ref.Release();
        if (refs == 0)
            delete this;
        return refs;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return Guarded([&] {
            const char* outerText = outer ? "outer" : "null";
            Gate gate = TheDevice().Enter(m_makesRuntime ? Operation::CreateRuntime : Operation::CreateModule);
            HRESULT hr;
            char created[32] = "";
            if (!object) {
                hr = E_POINTER;
            } else {
                *object = nullptr;
                if (outer)
                    hr = CLASS_E_NOAGGREGATION;
                else if (FAILED(gate.hr))
                    hr = gate.hr;
                else if (m_makesRuntime)
                    hr = CreateRuntimeObject(iid, object, created);
                else
                    hr = ModuleObject::Create(iid, object, created);
            }
            char detail[40] = "";
            if (SUCCEEDED(hr))
                std::snprintf(detail, sizeof detail, " %s", created);
            Trace("%s CreateInstance(%s, %s) -> %s%s%s", m_ref.Name(), outerText, InterfaceText(iid).text,
                  HresultText(hr).text, detail, gate.note);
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
    TracedRefCount m_ref;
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
    created->Release();
    return hr;
}

}  // namespace sim
