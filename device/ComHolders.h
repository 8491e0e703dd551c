// Owning holders for what the component hands out: an interface reference,
// a BSTR, a VARIANT. Each starts empty and gives up its content on every way
// out of its scope. Handing a holder out as an out-argument first releases
// what it holds, so that nothing held can be overwritten and leaked.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

template <class Interface>
class InterfaceHolder
{
public:
    InterfaceHolder() = default;
    // Never copied by accident: a second reference is taken by Share().
    InterfaceHolder(const InterfaceHolder&) = delete;
    InterfaceHolder& operator=(const InterfaceHolder&) = delete;
    // Moving hands the reference over; the other holder is left empty.
    InterfaceHolder(InterfaceHolder&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // Holds the new reference before it releases the old one.
    InterfaceHolder& operator=(InterfaceHolder&& other) noexcept
    {
        InterfaceHolder old(std::move(*this));
        m_p = std::exchange(other.m_p, nullptr);
        return *this;
    }
    ~InterfaceHolder() { Clear(); }

    // Sets itself to null first, then releases what it held, so that nothing
    // the release sets off can reach the old reference through the holder.
    // Gives what Release returned (the component's count, for diagnostics
    // only), or 0 when it held nothing.
    ULONG Clear()
    {
        Interface* pOld = m_p;
        m_p = nullptr;
        return pOld != nullptr ? pOld->Release() : 0;
    }

    // For an out-argument: empty, whatever it held released.
    Interface** Put()
    {
        Clear();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // A reference of its own to the same object (AddRef), in a holder of
    // its own.
    InterfaceHolder Share() const
    {
        if (m_p != nullptr)
            m_p->AddRef();
        return InterfaceHolder(m_p);
    }

    Interface* Get() const { return m_p; }
    Interface* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    // Adopts a reference already counted for it.
    explicit InterfaceHolder(Interface* p) : m_p(p) {}

    Interface* m_p = nullptr;
};

class BstrHolder
{
public:
    BstrHolder() = default;
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    ~BstrHolder() { Clear(); }

    void Clear()
    {
        BSTR bstrOld = m_bstr;
        m_bstr = nullptr;
        ::SysFreeString(bstrOld);  // a null string is allowed
    }

    // For an out-argument: null, whatever it held freed.
    BSTR* Put()
    {
        if (m_bstr != nullptr)
            Clear();
        return &m_bstr;
    }
    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr = nullptr;
};

class VariantHolder
{
public:
    VariantHolder() { ::VariantInit(&m_var); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
    ~VariantHolder() { ::VariantClear(&m_var); }

    // Releases what it holds; VT_EMPTY again.
    void Clear() { ::VariantClear(&m_var); }

    // For an in/out argument that must be empty on entry: cleared first.
    VARIANT* Put()
    {
        Clear();
        return &m_var;
    }
    const VARIANT& Get() const { return m_var; }
    const VARIANT* operator->() const { return &m_var; }

private:
    VARIANT m_var;
};
