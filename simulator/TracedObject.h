// IUnknown of a simulator object: it answers IUnknown and, when given, one
// interface more, traces every QueryInterface and every change of its
// reference count, and deletes itself at the last Release.
#pragma once

#include "ServerLifetime.h"

#include <unknwn.h>

#include <cstdio>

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
    explicit TracedObject(ObjectKind kind) : m_ref(kind) {}
    virtual ~TracedObject() = default;

    TracedRefCount m_ref;
};

// A new object's start, for its creator's trace: its name into createdName,
// and, with the plan's leak fault for its kind in force, a reference of its
// own that is never given back. False for no object (out of memory).
template <class Object>
bool Created(Object* object, bool leaks, char (&createdName)[32])
{
    if (!object)
        return false;
    std::snprintf(createdName, sizeof createdName, "%s", object->Name());
    if (leaks)
        object->AddRef();  // never given back: the leak
    return true;
}

// IClassFactory::CreateInstance's answer from a new object: the interface
// asked for, and the creator's reference given up.
template <class Object>
HRESULT HandOutNew(Object* object, bool leaks, REFIID iid, void** out, char (&createdName)[32])
{
    if (!Created(object, leaks, createdName))
        return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

}  // namespace sim
