/*
 * Plays a whole program run against a loaded simulator and notes the result of each call in a
 * SessionRecord. The module is created, opened, scanned, activated, polled and closed within one
 * block; the runtime is created and shut down after it. A failed call does not end the run, but
 * calls that need a missing object are left out.
 */
#include "ProgramSession.h"

std::vector<HRESULT> SessionRecord::Results(const std::string& operation) const
{
    std::vector<HRESULT> out;
    for (const RecordedCall& call : calls)
    {
        if (call.operation == operation)
            out.push_back(call.hr);
    }
    return out;
}

bool SessionRecord::AllSucceeded() const
{
    for (const RecordedCall& call : calls)
    {
        // Success codes such as S_FALSE pass, and a record without calls gives true.
        if (FAILED(call.hr))
            return false;
    }
    return true;
}

SessionRecord RunProgramSession(const LoadedSimulator& simulator, int ticks)
{
    SessionRecord record;
    auto note = [&](const char* operation, HRESULT hr)
    {
        // Notes the result and hands it back, so that a call can be recorded and tested in one
        // expression.
        record.calls.push_back({operation, hr});
        return hr;
    };

    {
        // The block ends the module holder's life before the runtime is created.
        InterfaceHolder<IModule> module;
        note("CreateModule", simulator.CreateModule(module));
        if (module)
        {
            note("Open", module->Open(0));
            note("Configure", module->Configure(10000));
            {
                InterfaceHolder<IUnknown> device;
                InterfaceHolder<IModuleIdentity> identity;
                note("GetDevice", module->GetDevice(device.Put()));
                if (device)
                    note("QueryIdentity",
                         device->QueryInterface(IID_IModuleIdentity, identity.PutVoid()));
                // The identity pointer has its own reference from QueryInterface, so it outlives
                // this one.
                device.Clear();
                if (identity)
                {
                    BstrHolder name;
                    note("GetName", identity->GetName(name.Put()));
                    record.nameNull = name.Get() == nullptr;
                    if (name.Get())
                        record.name.assign(name.Get(), SysStringLen(name.Get()));
                }
            }
            // Stays in use when the scan gives no bytes, so that SelectTarget and the calls after
            // it still run.
            BYTE target = 0x5A;
            {
                VariantHolder targets;
                BYTE found = 0;
                note("Scan", module->Scan(&found, 2, targets.Put()));
                record.scanType = targets->vt;
                if (targets->vt == VT_BSTR && targets->bstrVal)
                {
                    // The BSTR carries raw bytes, not characters: SysStringByteLen gives their
                    // number, where SysStringLen would give half of it.
                    const char* bytes = reinterpret_cast<const char*>(targets->bstrVal);
                    record.scanBytes.assign(bytes, SysStringByteLen(targets->bstrVal));
                    if (!record.scanBytes.empty())
                        target = static_cast<BYTE>(record.scanBytes[0]);
                }
            }
            note("SelectTarget", module->SelectTarget(target));
            note("Activate", module->Activate());
            // The same order as SessionRecord::limits; a value that fails to read leaves its 0.
            const LONG valueNumbers[4] = {2, 1, 20, 21};
            for (int i = 0; i < 4; ++i)
            {
                VariantHolder value;
                if (SUCCEEDED(note("GetConfigValue",
                                   module->GetConfigValue(valueNumbers[i], value.Put()))))
                    record.limits[i] = value->fltVal;
            }
            for (int tick = 0; tick < ticks; ++tick)
            {
                USHORT raw = 0;
                // A failed read adds no element, so after one the index in the vector is no longer
                // the tick.
                if (SUCCEEDED(note("ReadRaw", module->ReadRaw(7, &raw))))
                    record.tobj1Raw.push_back(raw);
                if (SUCCEEDED(note("ReadRaw", module->ReadRaw(6, &raw))))
                    record.tambRaw.push_back(raw);
            }
            note("Halt", module->Halt(0));
            note("Close", module->Close(-1));
        }
    }
    InterfaceHolder<IModuleRuntime> runtime;
    note("CreateRuntime", simulator.CreateRuntime(runtime));
    if (runtime)
        note("Shutdown", runtime->Shutdown());
    return record;
}
