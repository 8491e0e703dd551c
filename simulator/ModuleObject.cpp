#include "ModuleObject.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ComBarrier.h"
#include "DeviceObject.h"
#include "SimulatedDevice.h"
#include "Trace.h"

namespace sim
{

namespace
{

LONG g_serial = 0;

}  // namespace

HRESULT ModuleObject::Create(REFIID iid, void** object, char (&createdName)[32])
{
    ModuleObject* module = new (std::nothrow) ModuleObject();
    if (!module)
        return E_OUTOFMEMORY;
    std::snprintf(createdName, sizeof createdName, "%s", module->Name());
    if (TheDevice().Leaks(kLeakModule))
        module->AddRef();  // never given back: the leak
    HRESULT hr = module->QueryInterface(iid, object);
    module->Release();
    return hr;
}

namespace
{

// create=same: the one module object and the lock that guards it.
ModuleObject* g_shared = nullptr;
SRWLOCK g_sharedLock = SRWLOCK_INIT;

class SharedLock
{
public:
    SharedLock() { AcquireSRWLockExclusive(&g_sharedLock); }
    ~SharedLock() { ReleaseSRWLockExclusive(&g_sharedLock); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
};

}  // namespace

HRESULT ModuleObject::CreateShared(REFIID iid, void** object, char (&createdName)[32])
{
    SharedLock lock;
    if (!g_shared)
    {
        g_shared = new (std::nothrow) ModuleObject();
        if (!g_shared)
            return E_OUTOFMEMORY;
    }
    std::snprintf(createdName, sizeof createdName, "%s", g_shared->Name());
    return g_shared->QueryInterface(iid, object);
}

void ModuleObject::ReleaseShared()
{
    ModuleObject* shared = nullptr;
    {
        SharedLock lock;
        shared = g_shared;
        g_shared = nullptr;
    }
    if (shared)
        shared->Release();
}

ModuleObject::ModuleObject() : TracedObject("Module", g_serial)
{
    TheDevice().ModuleCreated();
}

ModuleObject::~ModuleObject()
{
    TheDevice().Unclaim(this);
    TheDevice().ModuleDestroyed();
}

HRESULT ModuleObject::Finish(const char* call, HRESULT hr, const char* note,
                             const char* detail) const
{
    Trace("%s %s -> %s%s%s", m_ref.Name(), call, HresultText(hr).text, detail, note);
    return hr;
}

HRESULT ModuleObject::Open(LONG nPort)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "Open(%ld)", static_cast<long>(nPort));
            Gate gate = TheDevice().Enter(Operation::Open, nPort);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (nPort < 0 || nPort > 255)
                return Finish(call, E_INVALIDARG, gate.note);
            if (m_state != State::Closed)
                return Finish(call, S_FALSE, gate.note, " (already open)");
            if (!TheDevice().Claim(this))
                return Finish(call, kBusy, gate.note,
                              " (another module object has the device open)");
            m_state = State::Opened;
            return Finish(call, S_OK, gate.note);
        });
}

HRESULT ModuleObject::Configure(LONG nSetting)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "Configure(%ld)", static_cast<long>(nSetting));
            Gate gate = TheDevice().Enter(Operation::Configure, nSetting);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state == State::Closed)
                return Finish(call, kNotReady, gate.note, " (not open)");
            if (nSetting <= 0)
                return Finish(call, E_INVALIDARG, gate.note);
            m_state = State::Configured;
            return Finish(call, S_OK, gate.note);
        });
}

HRESULT ModuleObject::GetDevice(IUnknown** ppDevice)
{
    return Guarded(
        [&]
        {
            const char* call = "GetDevice()";
            Gate gate = TheDevice().Enter(Operation::GetDevice);
            if (!ppDevice)
                return Finish(call, E_POINTER, gate.note);
            *ppDevice = nullptr;
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, gate.note, " (not configured)");
            if (TheDevice().DeviceFaultInForce() == DeviceFault::NoObject)
                return Finish(call, S_OK, gate.note, " null");
            char name[40] = " ";
            char created[32] = "";
            HRESULT hr = TheDevice().DeviceFaultInForce() == DeviceFault::NoIdentity
                             ? CreateBareDeviceObject(ppDevice, created)
                             : CreateDeviceObject(ppDevice, created);
            std::snprintf(name, sizeof name, " %s", created);
            return Finish(call, hr, gate.note, SUCCEEDED(hr) ? name : "");
        });
}

HRESULT ModuleObject::Close(LONG nHow)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "Close(%ld)", static_cast<long>(nHow));
            Gate gate = TheDevice().Enter(Operation::Close, nHow);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state == State::Closed)
                return Finish(call, S_FALSE, gate.note, " (not open)");
            TheDevice().Unclaim(this);
            m_state = State::Closed;
            m_targetSelected = false;
            m_active = false;
            return Finish(call, S_OK, gate.note);
        });
}

HRESULT ModuleObject::Halt(LONG nMode)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "Halt(%ld)", static_cast<long>(nMode));
            Gate gate = TheDevice().Enter(Operation::Halt, nMode);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (nMode != 0)
                return Finish(call, E_INVALIDARG, gate.note);
            if (!m_active)
                return Finish(call, S_FALSE, gate.note, " (not measuring)");
            m_active = false;
            return Finish(call, S_OK, gate.note);
        });
}

HRESULT ModuleObject::Scan(BYTE* pnFound, LONG nKind, VARIANT* pTargets)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "Scan(%ld)", static_cast<long>(nKind));
            Gate gate = TheDevice().Enter(Operation::Scan, nKind);
            if (!pnFound || !pTargets)
                return Finish(call, E_POINTER, gate.note);
            *pnFound = 0;
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, gate.note, " (not configured)");
            if (nKind != 2)
                return Finish(call, E_INVALIDARG, gate.note,
                              " (the sensor bus is scanned with kind 2)");

            // The caller may pass a VARIANT that still holds something.
            VariantClear(pTargets);
            BYTE target = TheDevice().TargetAddress();
            char detail[64];
            switch (TheDevice().ScanFaultInForce())
            {
            case ScanFault::None:
            {
                if (const std::string* recorded = TheDevice().RecordedScan())
                    return ScanRecorded(*recorded, pnFound, pTargets, call, gate.note);
                // One byte a target found: its bus address.
                BSTR found = SysAllocStringByteLen(reinterpret_cast<const char*>(&target), 1);
                if (!found)
                    return Finish(call, E_OUTOFMEMORY, gate.note);
                pTargets->vt = VT_BSTR;
                pTargets->bstrVal = found;
                *pnFound = 1;
                std::snprintf(detail, sizeof detail, " found 1, VT_BSTR 1 byte %02X", target);
                break;
            }
            case ScanFault::EmptyString:
            {
                BSTR empty = SysAllocStringByteLen("", 0);
                if (!empty)
                    return Finish(call, E_OUTOFMEMORY, gate.note);
                pTargets->vt = VT_BSTR;
                pTargets->bstrVal = empty;
                *pnFound = 1;
                std::snprintf(detail, sizeof detail, " found 1, VT_BSTR 0 bytes");
                break;
            }
            case ScanFault::NullString:
                pTargets->vt = VT_BSTR;
                pTargets->bstrVal = nullptr;
                *pnFound = 1;
                std::snprintf(detail, sizeof detail, " found 1, VT_BSTR null");
                break;
            case ScanFault::Nothing:
                std::snprintf(detail, sizeof detail, " found 0, VT_EMPTY");
                break;
            case ScanFault::Integer:
                pTargets->vt = VT_I4;
                pTargets->lVal = target;
                *pnFound = 1;
                std::snprintf(detail, sizeof detail, " found 1, VT_I4 %d", target);
                break;
            case ScanFault::Byte:
                pTargets->vt = VT_UI1;
                pTargets->bVal = target;
                *pnFound = 1;
                std::snprintf(detail, sizeof detail, " found 1, VT_UI1 %d", target);
                break;
            }
            return Finish(call, S_OK, gate.note, detail);
        });
}

HRESULT ModuleObject::ScanRecorded(const std::string& bytes, BYTE* pnFound, VARIANT* pTargets,
                                   const char* call, const char* note) const
{
    BSTR found = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!found)
        return Finish(call, E_OUTOFMEMORY, note);
    pTargets->vt = VT_BSTR;
    pTargets->bstrVal = found;
    *pnFound = 1;
    std::string detail = " found 1, VT_BSTR " + std::to_string(bytes.size()) +
                         (bytes.size() == 1 ? " byte" : " bytes");
    for (char c : bytes)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        detail += hex;
    }
    return Finish(call, S_OK, note, (detail + " (replayed)").c_str());
}

HRESULT ModuleObject::SelectTarget(BYTE nTarget)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "SelectTarget(0x%02X)", nTarget);
            Gate gate = TheDevice().Enter(Operation::SelectTarget, nTarget);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, gate.note, " (not configured)");
            if (nTarget != TheDevice().TargetAddress())
                return Finish(call, E_INVALIDARG, gate.note, " (no such target)");
            // A new selection stops measuring until the next Activate.
            m_targetSelected = true;
            m_active = false;
            return Finish(call, S_OK, gate.note);
        });
}

HRESULT ModuleObject::Activate()
{
    return Guarded(
        [&]
        {
            const char* call = "Activate()";
            Gate gate = TheDevice().Enter(Operation::Activate);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, gate.note, " (not configured)");
            if (!m_targetSelected)
                return Finish(call, kNotReady, gate.note, " (no target selected)");
            if (m_active)
                return Finish(call, S_FALSE, gate.note, " (already measuring)");
            m_active = true;
            return Finish(call, S_OK, gate.note);
        });
}

HRESULT ModuleObject::GetConfigValue(LONG nValue, VARIANT* pValue)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "GetConfigValue(%ld)", static_cast<long>(nValue));
            Gate gate = TheDevice().Enter(Operation::GetConfigValue, nValue);
            if (!pValue)
                return Finish(call, E_POINTER, gate.note);
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, gate.note, " (not configured)");
            float value = 0;
            if (!TheDevice().Limit(nValue, value))
                return Finish(call, E_INVALIDARG, gate.note, " (no such value)");
            VariantClear(pValue);
            pValue->vt = VT_R4;
            pValue->fltVal = value;
            char detail[48];
            std::snprintf(detail, sizeof detail, " VT_R4 %s", FloatText(value).text);
            return Finish(call, S_OK, gate.note, detail);
        });
}

HRESULT ModuleObject::ReadRaw(LONG nRegister, USHORT* pnValue)
{
    return Guarded(
        [&]
        {
            char call[32];
            std::snprintf(call, sizeof call, "ReadRaw(%ld)", static_cast<long>(nRegister));
            Gate gate = TheDevice().Enter(Operation::ReadRaw, nRegister);
            if (!pnValue)
                return Finish(call, E_POINTER, gate.note);
            *pnValue = 0;
            if (FAILED(gate.hr))
                return Finish(call, gate.hr, gate.note);
            if (m_state != State::Configured || !m_active)
                return Finish(call, kNotReady, gate.note, " (not measuring)");
            SimulatedDevice::Reading reading;
            if (!TheDevice().Read(nRegister, reading))
                return Finish(call, E_INVALIDARG, gate.note, " (no such register)");
            if (FAILED(reading.hr))
                return Finish(call, reading.hr, gate.note, " (replayed)");
            *pnValue = reading.raw;
            char detail[64];
            std::snprintf(detail, sizeof detail, " %u (%.2f C, tick %lu%s)", reading.raw,
                          reading.celsius, static_cast<unsigned long>(reading.tick),
                          reading.replayed ? ", replayed" : "");
            return Finish(call, S_OK, gate.note, detail);
        });
}

}  // namespace sim
