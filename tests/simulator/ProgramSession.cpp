#include "ProgramSession.h"

std::vector<HRESULT> SessionRecord::Results(const std::string& operation) const
{
    std::vector<HRESULT> out;
    for (const RecordedCall& call : calls) {
        if (call.operation == operation)
            out.push_back(call.hr);
    }
    return out;
}

bool SessionRecord::AllSucceeded() const
{
    for (const RecordedCall& call : calls) {
        if (FAILED(call.hr))
            return false;
    }
    return true;
}

SessionRecord RunProgramSession(const LoadedSimulator& simulator, int ticks)
{
    SessionRecord record;
    auto note = [&](const char* operation, HRESULT hr) {
        record.calls.push_back({operation, hr});
        return hr;
    };

    {
        ComRef<IModule> module;
        note("CreateModule", simulator.CreateModule(module));
        if (module) {
            note("Open", module->Open(0));
            note("Configure", module->Configure(10000));
            {
                ComRef<IUnknown> device;
                ComRef<IModuleIdentity> identity;
                note("GetDevice", module->GetDevice(device.Out()));
                if (device)
                    note("QueryIdentity", device->QueryInterface(IID_IModuleIdentity, identity.OutVoid()));
                device.Clear();
                if (identity) {
                    BstrHolder name;
                    note("GetName", identity->GetName(name.Out()));
                    record.nameNull = name.Get() == nullptr;
                    if (name.Get())
                        record.name.assign(name.Get(), SysStringLen(name.Get()));
                }
            }
            BYTE target = 0x5A;
            {
                VariantHolder targets;
                BYTE found = 0;
                note("Scan", module->Scan(&found, 2, targets.Out()));
                record.scanType = targets.Get().vt;
                if (targets.Get().vt == VT_BSTR && targets.Get().bstrVal) {
                    const char* bytes = reinterpret_cast<const char*>(targets.Get().bstrVal);
                    record.scanBytes.assign(bytes, SysStringByteLen(targets.Get().bstrVal));
                    if (!record.scanBytes.empty())
                        target = static_cast<BYTE>(record.scanBytes[0]);
                }
            }
            note("SelectTarget", module->SelectTarget(target));
            note("Activate", module->Activate());
            const LONG valueNumbers[4] = {2, 1, 20, 21};
            for (int i = 0; i < 4; ++i) {
                VariantHolder value;
                if (SUCCEEDED(note("GetConfigValue", module->GetConfigValue(valueNumbers[i], value.Out()))))
                    record.limits[i] = value.Get().fltVal;
            }
            for (int tick = 0; tick < ticks; ++tick) {
                USHORT raw = 0;
                if (SUCCEEDED(note("ReadRaw", module->ReadRaw(7, &raw))))
                    record.tobj1Raw.push_back(raw);
                if (SUCCEEDED(note("ReadRaw", module->ReadRaw(6, &raw))))
                    record.tambRaw.push_back(raw);
            }
            note("Halt", module->Halt(0));
            note("Close", module->Close(-1));
        }
    }
    ComRef<IModuleRuntime> runtime;
    note("CreateRuntime", simulator.CreateRuntime(runtime));
    if (runtime)
        note("Shutdown", runtime->Shutdown());
    return record;
}
