/*
 * Plays one client session on the simulated device and traces how it answers. A method body runs
 * inside Guarded: Begin formats the call and passes it through the device's gate, the body checks
 * arguments and session state, and Finish traces the result and returns it. The state and the two
 * flags belong to the object, while the claim, the faults and the readings come from TheDevice(),
 * which the objects share. An object comes either from Create, new for each request, or from
 * CreateShared, which keeps one object behind a lock.
 */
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

HRESULT ModuleObject::Create(REFIID iid, void** object, char (&createdName)[32])
{
    return HandOutNew(new (std::nothrow) ModuleObject(), TheDevice().Leaks(kLeakModule), iid,
                      object, createdName);
}

namespace
{

// create=same: the one module object and the lock that guards it.
ModuleObject* g_shared = nullptr;
// Statically initialized, so it is usable before any constructor runs. An SRW lock is not
// recursive: code holding it must not take it again.
SRWLOCK g_sharedLock = SRWLOCK_INIT;

// Holds the lock for a scope, so early returns release it too. Copying is deleted because a copy
// would release the lock a second time.
class SharedLock
{
public:
    SharedLock() { AcquireSRWLockExclusive(&g_sharedLock); }
    ~SharedLock() { ReleaseSRWLockExclusive(&g_sharedLock); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
};

}  // namespace

// The test and the creation happen under one lock, so two threads asking at once cannot make two
// objects. A failed allocation leaves g_shared null, and the next request tries again.
// QueryInterface adds the caller's reference to the one kept here.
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

// The pointer is taken out under the lock but released after it, so a destructor run by the last
// reference does not run with the lock held. A second call finds null and does nothing, and a
// later CreateShared makes a fresh object.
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

ModuleObject::ModuleObject() : TracedObject(ObjectKind::Module)
{
    TheDevice().ModuleCreated();
}

ModuleObject::~ModuleObject()
{
    // A client may drop its last reference without calling Close, so the claim made by Open is
    // given up here too. This also runs for an object that holds no claim.
    TheDevice().Unclaim(this);
    TheDevice().ModuleDestroyed();
}

ModuleObject::Call ModuleObject::Begin(Operation op)
{
    Call call;
    std::snprintf(call.text, sizeof call.text, "%s()", OperationName(op));
    call.gate = TheDevice().Enter(op);
    return call;
}

// The longest text made here, "GetConfigValue(-2147483648)", has 27 characters and fits the 32 of
// Call::text with its terminator. A longer operation name would be cut off by snprintf.
ModuleObject::Call ModuleObject::Begin(Operation op, LONG argument)
{
    Call call;
    // A target is a bus address, which reads best in hex.
    if (op == Operation::SelectTarget)
        std::snprintf(call.text, sizeof call.text, "%s(0x%02X)", OperationName(op),
                      static_cast<unsigned>(argument));
    else
        std::snprintf(call.text, sizeof call.text, "%s(%ld)", OperationName(op),
                      static_cast<long>(argument));
    call.gate = TheDevice().Enter(op, argument);
    return call;
}

// No space is printed between the result and detail, so a detail must bring its own leading space.
// Returning hr lets a method trace and leave in one statement.
HRESULT ModuleObject::Finish(const Call& call, HRESULT hr, const char* detail) const
{
    Trace("%s %s -> %s%s%s", m_ref.Name(), call.text, HresultText(hr).text, detail, call.gate.note);
    return hr;
}

HRESULT ModuleObject::Open(LONG nPort)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::Open, nPort);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (nPort < 0 || nPort > 255)
                return Finish(call, E_INVALIDARG);
            // Opening again keeps the present state, so a configured session is not set back to
            // Opened. The claim comes last: a call refused for its port or state never takes the
            // device.
            if (m_state != State::Closed)
                return Finish(call, S_FALSE, " (already open)");
            if (!TheDevice().Claim(this))
                return Finish(call, kBusy, " (another module object has the device open)");
            m_state = State::Opened;
            return Finish(call, S_OK);
        });
}

// Any positive setting is accepted. Configuring again is allowed and leaves the selected target
// and the measuring flag as they are.
HRESULT ModuleObject::Configure(LONG nSetting)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::Configure, nSetting);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state == State::Closed)
                return Finish(call, kNotReady, " (not open)");
            if (nSetting <= 0)
                return Finish(call, E_INVALIDARG);
            m_state = State::Configured;
            return Finish(call, S_OK);
        });
}

HRESULT ModuleObject::GetDevice(IUnknown** ppDevice)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::GetDevice);
            if (!ppDevice)
                return Finish(call, E_POINTER);
            *ppDevice = nullptr;
            // The result pointer is nulled before this test, so a caller that ignores the failure
            // finds null and not a stale pointer.
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, " (not configured)");
            // This fault reports success with a null pointer, so a client that tests only the
            // HRESULT is caught out.
            if (TheDevice().DeviceFaultInForce() == DeviceFault::NoObject)
                return Finish(call, S_OK, " null");
            char name[40] = " ";
            char created[32] = "";
            HRESULT hr = TheDevice().DeviceFaultInForce() == DeviceFault::NoIdentity
                             ? CreateBareDeviceObject(ppDevice, created)
                             : CreateDeviceObject(ppDevice, created);
            std::snprintf(name, sizeof name, " %s", created);
            return Finish(call, hr, SUCCEEDED(hr) ? name : "");
        });
}

HRESULT ModuleObject::Close(LONG nHow)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::Close, nHow);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state == State::Closed)
                return Finish(call, S_FALSE, " (not open)");
            // The claim goes back first, which lets another module object open the device.
            // Clearing both flags makes a reopened session select its target and activate again.
            // nHow reaches only the gate and the trace.
            TheDevice().Unclaim(this);
            m_state = State::Closed;
            m_targetSelected = false;
            m_active = false;
            return Finish(call, S_OK);
        });
}

HRESULT ModuleObject::Halt(LONG nMode)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::Halt, nMode);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (nMode != 0)
                return Finish(call, E_INVALIDARG);
            // No state check is needed: m_active is set only in the Configured state, and Close
            // clears it. The target stays selected, so Activate can resume without another
            // SelectTarget.
            if (!m_active)
                return Finish(call, S_FALSE, " (not measuring)");
            m_active = false;
            return Finish(call, S_OK);
        });
}

namespace
{

// Scan's answer as the device gives it, or as the scan fault in force bends
// it: what goes into the found count and the VARIANT, and how the trace
// shows it. False when out of memory.
bool ScanAnswer(ScanFault fault, BYTE target, BYTE& found, VARIANT& targets, char (&detail)[64])
{
    switch (fault)
    {
    case ScanFault::None:
    {
        // One byte a target found: its bus address.
        BSTR bytes = SysAllocStringByteLen(reinterpret_cast<const char*>(&target), 1);
        if (!bytes)
            return false;
        // The type is set only once the string exists, so a failed allocation leaves the VARIANT
        // empty. The caller then owns the string. Its length is one byte, so SysStringByteLen
        // gives 1 but SysStringLen, which counts two-byte characters, gives 0.
        targets.vt = VT_BSTR;
        targets.bstrVal = bytes;
        std::snprintf(detail, sizeof detail, " found 1, VT_BSTR 1 byte %02X", target);
        break;
    }
    case ScanFault::EmptyString:
    {
        BSTR empty = SysAllocStringByteLen("", 0);
        if (!empty)
            return false;
        targets.vt = VT_BSTR;
        targets.bstrVal = empty;
        std::snprintf(detail, sizeof detail, " found 1, VT_BSTR 0 bytes");
        break;
    }
    case ScanFault::NullString:
        targets.vt = VT_BSTR;
        targets.bstrVal = nullptr;
        std::snprintf(detail, sizeof detail, " found 1, VT_BSTR null");
        break;
    // Leaves the VARIANT alone and so relies on Scan having cleared it to VT_EMPTY beforehand.
    case ScanFault::Nothing:
        std::snprintf(detail, sizeof detail, " found 0, VT_EMPTY");
        break;
    case ScanFault::Integer:
        targets.vt = VT_I4;
        targets.lVal = target;
        // Printed in decimal, unlike the hex of the string case: target 0x0A shows as 10 here and
        // as 0A there.
        std::snprintf(detail, sizeof detail, " found 1, VT_I4 %d", target);
        break;
    case ScanFault::Byte:
        targets.vt = VT_UI1;
        targets.bVal = target;
        std::snprintf(detail, sizeof detail, " found 1, VT_UI1 %d", target);
        break;
    }
    found = fault == ScanFault::Nothing ? 0 : 1;
    return true;
}

}  // namespace

HRESULT ModuleObject::Scan(BYTE* pnFound, LONG nKind, VARIANT* pTargets)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::Scan, nKind);
            if (!pnFound || !pTargets)
                return Finish(call, E_POINTER);
            *pnFound = 0;
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, " (not configured)");
            if (nKind != 2)
                return Finish(call, E_INVALIDARG, " (the sensor bus is scanned with kind 2)");

            // The caller may pass a VARIANT that still holds something.
            VariantClear(pTargets);
            // A scan fault wins over a recording: the recorded bytes are used only when no scan
            // fault is in force.
            const ScanFault fault = TheDevice().ScanFaultInForce();
            if (const std::string* recorded = TheDevice().RecordedScan();
                recorded && fault == ScanFault::None)
                return ScanRecorded(*recorded, pnFound, pTargets, call);
            char detail[64];
            if (!ScanAnswer(fault, TheDevice().TargetAddress(), *pnFound, *pTargets, detail))
                return Finish(call, E_OUTOFMEMORY);
            return Finish(call, S_OK, detail);
        });
}

HRESULT ModuleObject::ScanRecorded(const std::string& bytes, BYTE* pnFound, VARIANT* pTargets,
                                   const Call& call) const
{
    // The length is passed explicitly, so zero bytes within the recording are kept.
    BSTR found = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!found)
        return Finish(call, E_OUTOFMEMORY);
    pTargets->vt = VT_BSTR;
    pTargets->bstrVal = found;
    *pnFound = 1;
    std::string detail = " found 1, VT_BSTR " + std::to_string(bytes.size()) +
                         (bytes.size() == 1 ? " byte" : " bytes");
    for (char c : bytes)
    {
        // Room for a space, two digits and the terminator. The cast matters where char is signed:
        // byte 0xFF would otherwise widen to FFFFFFFF and be cut to " FF" only by luck of its
        // digits, while 0x9A would show as FF.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        detail += hex;
    }
    return Finish(call, S_OK, (detail + " (replayed)").c_str());
}

HRESULT ModuleObject::SelectTarget(BYTE nTarget)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::SelectTarget, nTarget);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, " (not configured)");
            // Only the device's own address is accepted. A refused address leaves the earlier
            // selection and any measuring running.
            if (nTarget != TheDevice().TargetAddress())
                return Finish(call, E_INVALIDARG, " (no such target)");
            // A new selection stops measuring until the next Activate.
            m_targetSelected = true;
            m_active = false;
            return Finish(call, S_OK);
        });
}

HRESULT ModuleObject::Activate()
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::Activate);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, " (not configured)");
            if (!m_targetSelected)
                return Finish(call, kNotReady, " (no target selected)");
            // The order of the tests decides the answer: a session that is neither configured nor
            // has a target reports the missing configuration.
            if (m_active)
                return Finish(call, S_FALSE, " (already measuring)");
            m_active = true;
            return Finish(call, S_OK);
        });
}

HRESULT ModuleObject::GetConfigValue(LONG nValue, VARIANT* pValue)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::GetConfigValue, nValue);
            if (!pValue)
                return Finish(call, E_POINTER);
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state != State::Configured)
                return Finish(call, kNotReady, " (not configured)");
            float value = 0;
            // The value is looked up before the VARIANT is cleared, so an unknown number leaves
            // the caller's content untouched. Being configured is enough here: no target or
            // measuring is needed.
            if (!TheDevice().Limit(nValue, value))
                return Finish(call, E_INVALIDARG, " (no such value)");
            VariantClear(pValue);
            pValue->vt = VT_R4;
            pValue->fltVal = value;
            char detail[48];
            std::snprintf(detail, sizeof detail, " VT_R4 %s", FloatText(value).text);
            return Finish(call, S_OK, detail);
        });
}

HRESULT ModuleObject::ReadRaw(LONG nRegister, USHORT* pnValue)
{
    return Guarded(
        [&]
        {
            Call call = Begin(Operation::ReadRaw, nRegister);
            if (!pnValue)
                return Finish(call, E_POINTER);
            *pnValue = 0;
            if (FAILED(call.gate.hr))
                return Finish(call, call.gate.hr);
            if (m_state != State::Configured || !m_active)
                return Finish(call, kNotReady, " (not measuring)");
            SimulatedDevice::Reading reading;
            if (!TheDevice().Read(nRegister, reading))
                return Finish(call, E_INVALIDARG, " (no such register)");
            // A recorded failure is replayed as the call's own result, and the caller's value
            // stays at the 0 written above.
            if (FAILED(reading.hr))
                return Finish(call, reading.hr, " (replayed)");
            *pnValue = reading.raw;
            char detail[64];
            std::snprintf(detail, sizeof detail, " %u (%.2f C, tick %lu%s)", reading.raw,
                          reading.celsius, static_cast<unsigned long>(reading.tick),
                          reading.replayed ? ", replayed" : "");
            return Finish(call, S_OK, detail);
        });
}

}  // namespace sim
