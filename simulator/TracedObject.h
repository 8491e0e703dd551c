// IUnknown of a simulator object: it answers IUnknown and, when given, one
// interface more, traces every QueryInterface and every change of its
// reference count, and deletes itself at the last Release.
#pragma once

#include "ServerLifetime.h"

#include <unknwn.h>

namespace sim
{

template <class Interface, const IID* pInterfaceId>
class TracedObject : public Interface
{
public:
    const char* Name() const { return m_ref.Name(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return TraceQueryInterface(m_ref, iid, E_POINTER);
        *object = nullptr;
        // The interface's IID is a template argument, &IID_...: the '*' is needed.
        // cppcheck-suppress redundantPointerOp
        const bool bOwn = pInterfaceId != nullptr && IsEqualIID(iid, *pInterfaceId);
        if (!bOwn && !IsEqualIID(iid, IID_IUnknown))
            return TraceQueryInterface(m_ref, iid, E_NOINTERFACE);
        TraceQueryInterface(m_ref, iid, S_OK);
        *object = static_cast<Interface*>(this);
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

protected:
    // The object starts with one reference, its creator's.
    TracedObject(const char* kind, LONG& serialCounter) : m_ref(kind, serialCounter) {}
    virtual ~TracedObject() = default;

    TracedRefCount m_ref;
};

}  // namespace sim
