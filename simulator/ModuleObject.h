// The module object, CLSID_Module: a session on the simulated device. It
// must be opened and configured before it answers; Scan reports the target
// that SelectTarget accepts, and Activate starts the measuring that ReadRaw
// reads.
#pragma once

#include <string>

#include "SimulatedDevice.h"
#include "TracedObject.h"
#include "contract/ModuleSlotStubs.h"

namespace sim
{

class ModuleObject final : public TracedObject<IModuleSlotStubs, &IID_IModule>
{
public:
    // Makes an object and asks it for iid, as IClassFactory::CreateInstance
    // does; the name of the new object goes into createdName for the trace.
    static HRESULT Create(REFIID iid, void** object, char (&createdName)[32]);
    // The same for create=same: the one module object, made on the first
    // call and kept (with a reference of its own) until ReleaseShared.
    static HRESULT CreateShared(REFIID iid, void** object, char (&createdName)[32]);
    // Gives back the shared object's own reference: the runtime's Shutdown.
    static void ReleaseShared();

    HRESULT STDMETHODCALLTYPE GetDevice(IUnknown** ppDevice) override;
    HRESULT STDMETHODCALLTYPE Close(LONG nHow) override;
    HRESULT STDMETHODCALLTYPE Open(LONG nPort) override;
    HRESULT STDMETHODCALLTYPE Configure(LONG nSetting) override;
    HRESULT STDMETHODCALLTYPE SelectTarget(BYTE nTarget) override;
    HRESULT STDMETHODCALLTYPE ReadRaw(LONG nRegister, USHORT* pnValue) override;
    HRESULT STDMETHODCALLTYPE Halt(LONG nMode) override;
    HRESULT STDMETHODCALLTYPE Activate() override;
    HRESULT STDMETHODCALLTYPE GetConfigValue(LONG nValue, VARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE Scan(BYTE* pnFound, LONG nKind, VARIANT* pTargets) override;

private:
    ModuleObject();
    ~ModuleObject() override;

    enum class State
    {
        Closed,
        Opened,      // Open succeeded
        Configured,  // Configure succeeded: the device answers
    };

    // A call as it starts: its text for the trace, "Open(3)", and what the
    // device decided at its gate.
    struct Call
    {
        char text[32];
        Gate gate;
    };
    static Call Begin(Operation op);
    static Call Begin(Operation op, LONG argument);
    // Traces the call's answer, with the gate's note, and gives it back.
    HRESULT Finish(const Call& call, HRESULT hr, const char* detail = "") const;
    // Scan's answer from a recording: its bytes as they were.
    HRESULT ScanRecorded(const std::string& bytes, BYTE* pnFound, VARIANT* pTargets,
                         const Call& call) const;

    State m_state = State::Closed;
    bool m_targetSelected = false;
    bool m_active = false;
};

}  // namespace sim
