// Owning holders for what the simulator hands out: an interface reference,
// a BSTR and a VARIANT. Each releases its content once, nulls itself before
// the Release, and cannot be copied.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <utility>

template <class Interface>
class ComRef
{
public:
    ComRef() = default;
    explicit ComRef(Interface* adopted) : m_p(adopted) {}
    ~ComRef() { Clear(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept
    {
        if (this != &other) {
            Clear();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    void Clear()
    {
        if (Interface* p = m_p) {
            m_p = nullptr;
            p->Release();
        }
    }
    // For an out-argument: empties the holder first.
    Interface** Out()
    {
        Clear();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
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
    ~BstrHolder() { Clear(); }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;

    void Clear()
    {
        if (BSTR s = m_s) {
            m_s = nullptr;
            SysFreeString(s);
        }
    }
    BSTR* Out()
    {
        Clear();
        return &m_s;
    }
    BSTR Get() const { return m_s; }

private:
    BSTR m_s = nullptr;
};

class VariantHolder
{
public:
    VariantHolder() { VariantInit(&m_v); }
    ~VariantHolder() { VariantClear(&m_v); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;

    // Empties the VARIANT and hands it out.
    VARIANT* Out()
    {
        VariantClear(&m_v);
        return &m_v;
    }
    const VARIANT& Get() const { return m_v; }

private:
    VARIANT m_v;
};
