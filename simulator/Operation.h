// The operations of the simulated component that faults can name and that
// the trace reports.
#pragma once

#include <cstddef>

namespace sim
{

enum class Operation
{
    CreateModule,   // the class factory making a CLSID_Module object
    CreateRuntime,  // the class factory making a CLSID_ModuleRuntime object
    Open,
    Configure,
    GetDevice,
    Close,
    Halt,
    Scan,
    SelectTarget,
    Activate,
    GetConfigValue,
    ReadRaw,
    GetName,
    Shutdown,
};

inline constexpr int kOperationCount = static_cast<int>(Operation::Shutdown) + 1;

// The name used in fault texts and in the trace.
const char* OperationName(Operation op);

// Case-insensitive look-up of a name; false when there is no such operation.
bool OperationFromName(const wchar_t* name, size_t length, Operation& op);

// Whether the operation takes an integer argument that a fault may select.
bool OperationHasArgument(Operation op);

// Whether the operation talks to the device, so that an unplugged device
// fails it. Creating objects and the runtime's Shutdown do not.
bool OperationReachesDevice(Operation op);

}  // namespace sim
