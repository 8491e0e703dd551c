/*
 * Ends the simulated component's work on a caller's request and traces how that went. Shutdown
 * first passes the device's gate, where the fault plan may delay or fail it, then sets the
 * device's shutdown state, and only after that drops the shared module and counts those still
 * alive. CreateRuntimeObject is the way in from outside, as the class itself is local to these
 * lines.
 */
#include "RuntimeObject.h"

#include <cstdio>
#include <new>

#include "ComBarrier.h"
#include "ModuleObject.h"
#include "ServerLifetime.h"
#include "TracedObject.h"
#include "SimulatedDevice.h"
#include "Trace.h"
#include "contract/ModuleSlotStubs.h"

namespace sim
{

namespace
{

class RuntimeObject final : public TracedObject<IModuleRuntimeSlotStubs, &IID_IModuleRuntime>
{
public:
    RuntimeObject() : TracedObject(ObjectKind::Runtime) {}

    HRESULT STDMETHODCALLTYPE Shutdown() override
    {
        return Guarded(
            [&]
            {
                Gate gate = TheDevice().Enter(Operation::Shutdown);
                // A failed gate skips the device's Shutdown, so the device stays in use and a
                // later call can still succeed. S_FALSE counts as success below, so a repeated
                // call releases the shared module again.
                HRESULT hr = FAILED(gate.hr) ? gate.hr : TheDevice().Shutdown();
                // The component's work ends: the module it kept for create=same
                // goes too.
                if (SUCCEEDED(hr))
                    ModuleObject::ReleaseShared();
                // A module object still alive here means the caller shut down
                // too early; the trace shows it.
                LONG alive = TheDevice().LiveModules();
                char detail[48] = "";
                // A repeated call gets this note even when modules are alive; the count is traced
                // for the first successful Shutdown or a failed one.
                if (hr == S_FALSE)
                    std::snprintf(detail, sizeof detail, " (already shut down)");
                else if (alive > 0)
                    std::snprintf(detail, sizeof detail, " (module objects alive: %ld)",
                                  static_cast<long>(alive));
                Trace("%s Shutdown() -> %s%s%s", m_ref.Name(), HresultText(hr).text, detail,
                      gate.note);
                return hr;
            });
    }

private:
};

}  // namespace

HRESULT CreateRuntimeObject(REFIID iid, void** object, char (&createdName)[32])
{
    return HandOutNew(new (std::nothrow) RuntimeObject(), TheDevice().Leaks(kLeakRuntime), iid,
                      object, createdName);
}

}  // namespace sim
