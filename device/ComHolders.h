// Owning holders for what the component hands out: an interface reference,
// a BSTR, a VARIANT. Each starts empty, gives up its content on every way
// out of its scope, and cannot be copied.
#pragma once

#include <windows.h>
#include <oleauto.h>

template <class Interface>
class InterfaceHolder
{
public:
    InterfaceHolder() = default;
    InterfaceHolder(const InterfaceHolder&) = delete;
    InterfaceHolder& operator=(const InterfaceHolder&) = delete;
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

    // For an out-argument; the holder must be empty.
    Interface** Put() { return &m_p; }
    void** PutVoid() { return reinterpret_cast<void**>(&m_p); }

    Interface* Get() const { return m_p; }
    Interface* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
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

    // For an out-argument; null on entry.
    BSTR* Put() { return &m_bstr; }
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

    VARIANT* Get() { return &m_var; }
    const VARIANT* operator->() const { return &m_var; }

private:
    VARIANT m_var;
};
