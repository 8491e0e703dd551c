// The module object, CLSID_Module: a session on the simulated device. It
// must be opened and configured before it answers; Scan reports the target
// that SelectTarget accepts, and Activate starts the measuring that ReadRaw
// reads.
#pragma once

#include <string>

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

    HRESULT Finish(const char* call, HRESULT hr, const char* note, const char* detail = "") const;
    // Scan's answer from a recording: its bytes as they were.
    HRESULT ScanRecorded(const std::string& bytes, BYTE* pnFound, VARIANT* pTargets,
                         const char* call, const char* note) const;

    State m_state = State::Closed;
    bool m_targetSelected = false;
    bool m_active = false;
};

}  // namespace sim
