/*
 * Presents the simulated sensor as a COM object that reports a display name, or as a bare one
 * without the identity interface. GetName runs DoGetName inside the exception barrier. DoGetName
 * takes the gate's verdict and the name from the shared device, and each of its returns goes
 * through Finish, which writes the trace line. Both kinds of object are built by CreateObject.
 */
#include "DeviceObject.h"

#include <cstdio>
#include <new>

#include "ComBarrier.h"
#include "ServerLifetime.h"
#include "TracedObject.h"
#include "SimulatedDevice.h"
#include "Trace.h"
#include "contract/ModuleSlotStubs.h"

namespace sim
{

namespace
{

class DeviceObject final : public TracedObject<IModuleIdentitySlotStubs, &IID_IModuleIdentity>
{
public:
    DeviceObject() : TracedObject(ObjectKind::Device) {}

    HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) override
    {
        return Guarded([&] { return DoGetName(pbstrName); });
    }

private:
    HRESULT DoGetName(BSTR* name)
    {
        // Entered before the pointer check, so a call with a null pointer goes through the gate
        // too. A failure from the gate is returned only after *name is cleared.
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
        // The extra bytes leave room for the space in front of the quoted name.
        char detail[sizeof(LongText) + 2];
        std::snprintf(detail, sizeof detail, " %s", QuotedText(text.data(), text.size()).text);
        return Finish(S_OK, gate.note, detail);
    }

    HRESULT Finish(HRESULT hr, const char* note, const char* detail = "") const
    {
        Trace("%s GetName() -> %s%s%s", m_ref.Name(), HresultText(hr).text, detail, note);
        return hr;
    }
};

// A device object without identity, for the fault that hides it.
class BareDeviceObject final : public TracedObject<IUnknown, nullptr>
{
public:
    BareDeviceObject() : TracedObject(ObjectKind::Device) {}

private:
};

template <class Object>
HRESULT CreateObject(IUnknown** device, char (&createdName)[32])
{
    Object* object = new (std::nothrow) Object();
    // A false result is reported as out of memory, and *device then keeps the value it had.
    if (!Created(object, TheDevice().Leaks(kLeakDevice), createdName))
        return E_OUTOFMEMORY;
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
