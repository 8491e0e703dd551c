#include "DeviceObject.h"

#include <cstdio>
#include <new>

#include "ComBarrier.h"
#include "ServerLifetime.h"
#include "SimulatedDevice.h"
#include "Trace.h"
#include "device/ModuleSlotStubs.h"

namespace sim {

namespace {

LONG g_serial = 0;

class DeviceObject final : public IModuleIdentitySlotStubs
{
public:
    DeviceObject() : m_ref("Device", g_serial) {}

    const char* Name() const { return m_ref.Name(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return TraceQueryInterface(m_ref, iid, E_POINTER);
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IModuleIdentity))
            return TraceQueryInterface(m_ref, iid, E_NOINTERFACE);
        TraceQueryInterface(m_ref, iid, S_OK);
        *object = static_cast<IModuleIdentity*>(this);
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

    HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) override
    {
        return Guarded([&] { return DoGetName(pbstrName); });
    }

private:
    HRESULT DoGetName(BSTR* name)
    {
        Gate gate = TheDevice().Enter(Operation::GetName);
        if (!name)
            return Finish(E_POINTER, gate.note);
        *name = nullptr;
        if (FAILED(gate.hr))
            return Finish(gate.hr, gate.note);
        if (TheDevice().NameIsNull())
            return Finish(S_OK, gate.note, " null");
        const std::wstring& text = TheDevice().Name();
        // By length, so that an embedded NUL is kept.
        BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!copy)
            return Finish(E_OUTOFMEMORY, gate.note);
        *name = copy;
        char detail[sizeof(LongText) + 2];
        std::snprintf(detail, sizeof detail, " %s", QuotedText(text.data(), text.size()).text);
        return Finish(S_OK, gate.note, detail);
    }

    HRESULT Finish(HRESULT hr, const char* note, const char* detail = "") const
    {
        Trace("%s GetName() -> %s%s%s", m_ref.Name(), HresultText(hr).text, detail, note);
        return hr;
    }

    TracedRefCount m_ref;
};

// A device object without identity, for the fault that hides it.
class BareDeviceObject final : public IUnknown
{
public:
    BareDeviceObject() : m_ref("Device", g_serial) {}

    const char* Name() const { return m_ref.Name(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return TraceQueryInterface(m_ref, iid, E_POINTER);
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown))
            return TraceQueryInterface(m_ref, iid, E_NOINTERFACE);
        TraceQueryInterface(m_ref, iid, S_OK);
        *object = static_cast<IUnknown*>(this);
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

private:
    TracedRefCount m_ref;
};

template <class Object>
HRESULT CreateObject(IUnknown** device, char (&createdName)[32])
{
    Object* object = new (std::nothrow) Object();
    if (!object)
        return E_OUTOFMEMORY;
    std::snprintf(createdName, sizeof createdName, "%s", object->Name());
    // The creator's reference goes to the caller.
    *device = object;
    return S_OK;
}

}  // namespace

HRESULT CreateDeviceObject(IUnknown** device, char (&createdName)[32])
{
    return CreateObject<DeviceObject>(device, createdName);
}

HRESULT CreateBareDeviceObject(IUnknown** device, char (&createdName)[32])
{
    return CreateObject<BareDeviceObject>(device, createdName);
}

}  // namespace sim
