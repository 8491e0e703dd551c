// The faults that DUVANTEL_SIM_FAULTS asks for, parsed. The grammar is
// documented in README.md; an empty plan is a healthy device.
#pragma once

#include "ParserTypes.h"

#include <string>
#include <vector>

#include "Operation.h"

namespace sim
{

// Makes an operation fail with hr on its calls number from, from + 1, ...,
// from + count - 1 (count 0: every call from there on). Calls are counted
// from 1 since the DLL was loaded, only those with the given argument when
// hasArgument is set.
struct FailRule
{
    Operation op = Operation::Open;
    bool hasArgument = false;
    LONG argument = 0;
    unsigned long from = 1;
    unsigned long count = 0;
    HRESULT hr = E_FAIL;
};

// A button of the program's main dialog, clicked by a pumping call.
enum class Click
{
    None,
    Connect,
    Disconnect,
    Start,
    Close,
    About,  // the About command of the system menu
};

// Makes an operation run the message loop inside its calls number from,
// from + 1, ..., from + count - 1 (count 0: every call from there on), as a
// single-threaded component may: it posts a click of the button first, then
// dispatches the queued messages until the queue is empty.
struct PumpRule
{
    Operation op = Operation::Open;
    unsigned long from = 1;
    unsigned long count = 0;
    Click click = Click::None;
};

enum class ScanFault
{
    None,
    EmptyString,  // VT_BSTR of no bytes
    NullString,   // VT_BSTR with a null pointer
    Nothing,      // the VARIANT left VT_EMPTY
    Integer,      // VT_I4 holding the target address
    Byte,         // VT_UI1 holding the target address
};

enum class DeviceFault
{
    None,
    NoObject,    // GetDevice succeeds without yielding an object
    NoIdentity,  // the device object answers IUnknown only
};

enum Limit
{
    kTobjMin,  // value number 2
    kTobjMax,  // value number 1
    kTambMin,  // value number 20
    kTambMax,  // value number 21
    kLimitCount
};

// The objects that leak=... makes keep a reference to themselves.
enum LeakedObject
{
    kLeakModule,
    kLeakDevice,
    kLeakRuntime,
    kLeakedObjectCount
};

enum Channel
{
    kTobj1,  // register 7
    kTamb,   // register 6
    kChannelCount
};

// A reading answered from a recording (replay=FILE): a raw value, or the
// failure that was recorded.
struct RecordedReading
{
    HRESULT hr = S_OK;
    USHORT raw = 0;
};

struct FaultPlan
{
    std::vector<FailRule> failures;
    std::vector<PumpRule> pumps;

    // The module's class factory succeeds without making an object.
    bool createNull = false;
    // The module's class factory hands out one module object, made on the
    // first request, to every request after it, as a component that caches
    // its module does.
    bool createSame = false;

    bool slowAllSet = false;
    DWORD slowAllMs = 0;
    bool slowSet[kOperationCount] = {};
    DWORD slowMs[kOperationCount] = {};

    ScanFault scan = ScanFault::None;
    bool targetSet = false;
    BYTE target = 0;
    DeviceFault device = DeviceFault::None;

    bool nameSet = false;
    bool nameNull = false;
    std::wstring name;  // may hold NUL characters

    bool channelSet[kChannelCount] = {};
    double channelCelsius[kChannelCount] = {};

    bool limitSet[kLimitCount] = {};
    float limit[kLimitCount] = {};

    bool unplugSet = false;
    unsigned long unplugAfterReads = 0;

    bool leak[kLeakedObjectCount] = {};

    // From a recording (replay=FILE, see Replay.h): the bytes Scan gives,
    // and each channel's readings, answered in order and from the first
    // again after the last.
    bool scanBytesSet = false;
    std::string scanBytes;
    std::vector<RecordedReading> recorded[kChannelCount];
};

// Parses a fault text. On success fills plan and returns true; otherwise
// returns false with a one-line explanation in error (ASCII) and leaves
// plan as it was.
bool ParseFaults(const std::wstring& text, FaultPlan& plan, std::string& error);

}  // namespace sim
