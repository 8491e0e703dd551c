// The simulated hardware: one sensor per process, shared by every module
// object, as a physical device is shared by every program handle to it. It
// holds the fault plan, the call counts the plan needs, the tick clock of
// the readings and whether the device is still plugged in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "Operation.h"
#include "TemperatureModel.h"

namespace sim
{

// Device answers, as HRESULTs from Win32 codes.
inline constexpr HRESULT kNotReady = static_cast<HRESULT>(0x80070015);  // ERROR_NOT_READY
inline constexpr HRESULT kBusy = static_cast<HRESULT>(0x800700AA);      // ERROR_BUSY
inline constexpr HRESULT kNotConnected = static_cast<HRESULT>(
    0x8007048F);  // ERROR_DEVICE_NOT_CONNECTED

// Every object creation's answer while the fault text is refused: the
// customer bit keeps it apart from any code of Windows or a component.
inline constexpr HRESULT kFaultsRefused = static_cast<HRESULT>(0xA0040001);

inline constexpr BYTE kDefaultTarget = 0x5A;
inline constexpr wchar_t kDefaultName[] = L"Duvantel TS-2 Thermometer";
// In degrees Celsius, indexed by Limit.
inline constexpr float kDefaultLimits[kLimitCount] = {-20.0f, 120.0f, -20.0f, 85.0f};

// What a call may do before its own work: fail at once, and why.
struct Gate
{
    HRESULT hr = S_OK;   // a failure to return at once, or S_OK to go on
    char note[64] = "";  // " [slow 200 ms]", " [injected]", ... for the trace
};

class SimulatedDevice
{
public:
    SimulatedDevice();
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // Called once, before the first object is made. A refused plan
    // (faultsRefused) makes every creation fail with kFaultsRefused, so that
    // no caller takes the device for the one it asked for.
    void Start(std::uint64_t seed, FaultPlan plan, bool faultsRefused);

    // Every operation passes here first: counts the call, waits if the plan
    // makes it slow, runs the message loop if the plan makes it pump, and
    // says whether it fails (unplugged device, after Shutdown, or a fault of
    // the plan).
    Gate Enter(Operation op, LONG argument = 0);

    // One module object at a time may have the device open.
    bool Claim(const void* session);
    void Unclaim(const void* session);

    BYTE TargetAddress() const;
    ScanFault ScanFaultInForce() const { return m_plan.scan; }
    DeviceFault DeviceFaultInForce() const { return m_plan.device; }
    bool CreatesNoModule() const { return m_plan.createNull; }
    bool CreatesSameModule() const { return m_plan.createSame; }
    bool FaultsRefused() const { return m_faultsRefused; }
    // Whether a new object of the kind keeps a reference to itself.
    bool Leaks(LeakedObject kind) const { return m_plan.leak[kind]; }
    bool NameIsNull() const { return m_plan.nameSet && m_plan.nameNull; }
    const std::wstring& Name() const { return m_name; }
    // False for a value number the device does not have.
    bool Limit(LONG valueNumber, float& value) const;
    // The bytes a recording's scan gave (replay=FILE), or null.
    const std::string* RecordedScan() const
    {
        return m_plan.scanBytesSet ? &m_plan.scanBytes : nullptr;
    }

    struct Reading
    {
        USHORT raw;
        double celsius;
        std::uint32_t tick;
        bool replayed;  // from a recording
        HRESULT hr;     // a recorded failure, or S_OK
    };
    // False for a register the device does not have. A register read a
    // second time within a tick starts the next tick, so that each pair of
    // reads of registers 7 and 6 is one tick, in either order.
    bool Read(LONG reg, Reading& reading);

    // S_FALSE when already shut down.
    HRESULT Shutdown();
    void ModuleCreated();
    void ModuleDestroyed();
    LONG LiveModules() const;

private:
    // What a call's entry decided under the lock, for the steps after it.
    struct Entry
    {
        DWORD delay = 0;
        bool unpluggedNow = false;  // this read unplugged the device
        bool pump = false;
        Click click = Click::None;
    };
    // The steps of Enter. Under the lock: counts the call, notes its delay
    // and decides whether it fails at once.
    Entry Admit(Operation op, LONG argument, Gate& gate);
    // Counts the call for each failure rule of op; the code of the first
    // that is due, or S_OK.
    HRESULT CountFailureRules(Operation op, LONG argument);
    // Counts the call for each pump rule of op; whether the first that is
    // due pumps (not while the loop already runs), and its click.
    bool CountPumpRules(Operation op, Click& click);
    // Counts a read; whether it is the one that unplugs the device.
    bool CountRead(Operation op);
    // Outside the lock: runs the message loop with the click, and notes it.
    void Pump(Operation op, Click click, Gate& gate);

    mutable CRITICAL_SECTION m_lock;
    FaultPlan m_plan;
    bool m_faultsRefused = false;
    std::vector<unsigned long> m_ruleCalls;
    std::vector<unsigned long> m_pumpCalls;
    bool m_pumping = false;  // calls made while the loop runs do not pump again
    TemperatureModel m_model;
    std::wstring m_name;
    const void* m_owner = nullptr;
    unsigned long m_reads = 0;
    bool m_unplugged = false;
    bool m_shutDown = false;
    std::uint32_t m_tick = 0;
    unsigned m_readsThisTick = 0;  // a bit per channel
    size_t m_nextRecorded[kChannelCount] = {};
    LONG m_liveModules = 0;
};

SimulatedDevice& TheDevice();

}  // namespace sim
