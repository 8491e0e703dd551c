/*
 * Plays the one sensor of the process: decides what happens to each call and produces the
 * readings. An operation first goes through Enter, which counts it against the fault plan under
 * the lock, then sleeps and pumps messages outside it, and returns a Gate that tells the caller to
 * fail or go on. Read, Claim and Shutdown then do the actual work on the same state. The plan is
 * set by Start and not changed afterwards, which is why some getters read it without the lock.
 */
#include "SimulatedDevice.h"

#include <cstdio>
#include <cstring>

#include "MessageLoop.h"
#include "Trace.h"

namespace sim
{

namespace
{

// Holds the critical section for a scope, so that every return path leaves it.
class Lock
{
public:
    explicit Lock(CRITICAL_SECTION& section) : m_section(section)
    {
        EnterCriticalSection(&m_section);
    }
    ~Lock() { LeaveCriticalSection(&m_section); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

void AppendNote(Gate& gate, const char* text)
{
    // Notes add up, as in " [slow 200 ms] [injected]". A note that does not fit is cut off, and
    // the text stays terminated.
    size_t used = std::strlen(gate.note);
    std::snprintf(gate.note + used, sizeof gate.note - used, " [%s]", text);
}

}  // namespace

SimulatedDevice::SimulatedDevice() : m_name(kDefaultName)
{
    InitializeCriticalSection(&m_lock);
}

SimulatedDevice::~SimulatedDevice()
{
    DeleteCriticalSection(&m_lock);
}

void SimulatedDevice::Start(std::uint64_t seed, FaultPlan plan, bool faultsRefused)
{
    Lock lock(m_lock);
    m_plan = std::move(plan);
    m_faultsRefused = faultsRefused;
    // One counter per rule, matched by index, so these must be sized from the plan after it has
    // been moved in.
    m_ruleCalls.assign(m_plan.failures.size(), 0);
    m_pumpCalls.assign(m_plan.pumps.size(), 0);
    m_model = TemperatureModel(seed);
    if (m_plan.nameSet)
        m_name = m_plan.name;
    // CountRead unplugs only on a read. With a limit of 0 the device must be gone before that, for
    // operations other than reads too.
    if (m_plan.unplugSet && m_plan.unplugAfterReads == 0)
    {
        m_unplugged = true;
        Trace("dll device unplugged (after 0 reads)");
    }
}

Gate SimulatedDevice::Enter(Operation op, LONG argument)
{
    Gate gate;
    Entry entry;
    {
        // The lock covers the decision only. Held during the sleep or the message loop, it would
        // block every other thread that uses the device.
        Lock lock(m_lock);
        entry = Admit(op, argument, gate);
    }
    if (entry.unpluggedNow)
        Trace("dll device unplugged (after %lu reads)", m_plan.unplugAfterReads);
    // The delay and the pumping take place even if the gate already holds a failure.
    if (entry.delay)
        Sleep(entry.delay);
    if (entry.pump)
        Pump(op, entry.click, gate);
    return gate;
}

SimulatedDevice::Entry SimulatedDevice::Admit(Operation op, LONG argument, Gate& gate)
{
    Entry entry;
    int index = static_cast<int>(op);
    // A delay set for this operation wins over the one for all operations, even when it is 0.
    entry.delay = m_plan.slowSet[index] ? m_plan.slowMs[index]
                  : m_plan.slowAllSet   ? m_plan.slowAllMs
                                        : 0;
    // All counting comes before the choice of a failure, so calls that fail as unplugged or after
    // Shutdown still advance the rules.
    HRESULT injected = CountFailureRules(op, argument);
    entry.pump = CountPumpRules(op, entry.click);
    // Set under the same lock that chose to pump, so no second thread can start pumping as well;
    // Pump clears it.
    if (entry.pump)
        m_pumping = true;
    // Must precede the test of m_unplugged below, so that the read which unplugs the device fails
    // itself.
    entry.unpluggedNow = CountRead(op);
    if (entry.delay)
    {
        char text[32];
        std::snprintf(text, sizeof text, "slow %lu ms", static_cast<unsigned long>(entry.delay));
        AppendNote(gate, text);
    }
    // The order sets the precedence: unplugged, then shut down, then injected. Only the first that
    // applies gives the result and its note.
    if (OperationReachesDevice(op) && m_unplugged)
    {
        gate.hr = kNotConnected;
        AppendNote(gate, "unplugged");
    }
    else if (m_shutDown && (OperationReachesDevice(op) || op == Operation::CreateModule))
    {
        gate.hr = E_UNEXPECTED;
        AppendNote(gate, "after Shutdown");
    }
    else if (FAILED(injected))
    {
        gate.hr = injected;
        AppendNote(gate, "injected");
    }
    return entry;
}

namespace
{

// Whether the call-th call of an operation falls within a rule's @FROM xCOUNT.
bool IsDue(unsigned long call, unsigned long from, unsigned long count)
{
    // With from 3 and count 2, calls 3 and 4 are due (differences 0 and 1) and call 5 is not. A
    // count of 0 has no end. Testing call >= from first keeps the unsigned subtraction from
    // wrapping.
    return call >= from && (count == 0 || call - from < count);
}

}  // namespace

HRESULT SimulatedDevice::CountFailureRules(Operation op, LONG argument)
{
    HRESULT injected = S_OK;
    // Goes on after a match, because later rules must count this call too; the first due rule
    // keeps its code.
    for (size_t i = 0; i < m_plan.failures.size(); ++i)
    {
        const FailRule& rule = m_plan.failures[i];
        if (rule.op != op || (rule.hasArgument && rule.argument != argument))
            continue;
        unsigned long call = ++m_ruleCalls[i];
        if (IsDue(call, rule.from, rule.count) && injected == S_OK)
            injected = rule.hr;
    }
    return injected;
}

bool SimulatedDevice::CountPumpRules(Operation op, Click& click)
{
    bool pump = false;
    for (size_t i = 0; i < m_plan.pumps.size(); ++i)
    {
        const PumpRule& rule = m_plan.pumps[i];
        if (rule.op != op)
            continue;
        unsigned long call = ++m_pumpCalls[i];
        // A call made while the loop runs is counted but does not pump, so a due turn that falls
        // there is used up.
        if (IsDue(call, rule.from, rule.count) && !pump && !m_pumping)
        {
            pump = true;
            click = rule.click;
        }
    }
    return pump;
}

bool SimulatedDevice::CountRead(Operation op)
{
    if (op != Operation::ReadRaw)
        return false;
    ++m_reads;
    // With unplugAfterReads 3, reads 1 to 3 pass and read 4 unplugs. Once m_unplugged is set the
    // answer is false, so the event is traced once.
    if (!m_plan.unplugSet || m_unplugged || m_reads <= m_plan.unplugAfterReads)
        return false;
    m_unplugged = true;
    return true;
}

void SimulatedDevice::Pump(Operation op, Click click, Gate& gate)
{
    // Outside the lock: the calls that the dispatched click makes come back
    // here.
    Trace("dll %s runs the message loop, clicking %s", OperationName(op), ClickName(click));
    bool clicked = RunMessageLoop(click);
    {
        // Taken again only to clear the flag, once the loop has returned; from then on calls may
        // pump again.
        Lock lock(m_lock);
        m_pumping = false;
    }
    char text[48];
    if (click == Click::None)
        std::snprintf(text, sizeof text, "pumped");
    else
        std::snprintf(text, sizeof text, clicked ? "pumped, clicked %s" : "pumped, no %s to click",
                      ClickName(click));
    AppendNote(gate, text);
}

bool SimulatedDevice::Claim(const void* session)
{
    Lock lock(m_lock);
    // The owner may claim again without effect. The session pointer is only compared, never
    // followed.
    if (m_owner && m_owner != session)
        return false;
    m_owner = session;
    return true;
}

void SimulatedDevice::Unclaim(const void* session)
{
    Lock lock(m_lock);
    // A session that is not the owner changes nothing, so it cannot free another's claim.
    if (m_owner == session)
        m_owner = nullptr;
}

BYTE SimulatedDevice::TargetAddress() const
{
    return m_plan.targetSet ? m_plan.target : kDefaultTarget;
}

bool SimulatedDevice::Limit(LONG valueNumber, float& value) const
{
    int limit;
    switch (valueNumber)
    {
    case 2:
        limit = kTobjMin;
        break;
    case 1:
        limit = kTobjMax;
        break;
    case 20:
        limit = kTambMin;
        break;
    case 21:
        limit = kTambMax;
        break;
    default:
        return false;
    }
    // A limit from the plan replaces the default; for an unknown number value is left untouched.
    value = m_plan.limitSet[limit] ? m_plan.limit[limit] : kDefaultLimits[limit];
    return true;
}

bool SimulatedDevice::Read(LONG reg, Reading& reading)
{
    Channel channel;
    if (reg == 7)
        channel = kTobj1;
    else if (reg == 6)
        channel = kTamb;
    else
        return false;
    Lock lock(m_lock);
    unsigned bit = 1u << channel;
    // Reading registers 7, 6, 7 gives ticks 0, 0, 1: the third read finds its bit set. Reading 7
    // twice also moves on to tick 1.
    if (m_readsThisTick & bit)
    {
        ++m_tick;
        m_readsThisTick = 0;
    }
    m_readsThisTick |= bit;
    reading.tick = m_tick;
    reading.hr = S_OK;
    const std::vector<RecordedReading>& recorded = m_plan.recorded[channel];
    // A recording wins over both a fixed temperature and the model for its channel.
    reading.replayed = !recorded.empty();
    if (reading.replayed)
    {
        // In the recorded order, and from the first again after the last.
        const RecordedReading& next = recorded[m_nextRecorded[channel]++ % recorded.size()];
        reading.raw = next.raw;
        reading.hr = next.hr;
    }
    else
    {
        // A temperature fixed by the plan stays the same on every tick; otherwise the model
        // computes it from the tick.
        double celsius = m_plan.channelSet[channel] ? m_plan.channelCelsius[channel]
                                                    : m_model.Celsius(channel, m_tick);
        reading.raw = RawFromCelsius(celsius);
    }
    // Converted back from raw, so that the two fields agree whichever source the reading came
    // from.
    reading.celsius = CelsiusFromRaw(reading.raw);
    return true;
}

HRESULT SimulatedDevice::Shutdown()
{
    Lock lock(m_lock);
    if (m_shutDown)
        return S_FALSE;
    // Nothing resets this flag: the device stays shut down for the life of the process.
    m_shutDown = true;
    return S_OK;
}

void SimulatedDevice::ModuleCreated()
{
    Lock lock(m_lock);
    ++m_liveModules;
}

void SimulatedDevice::ModuleDestroyed()
{
    Lock lock(m_lock);
    --m_liveModules;
}

LONG SimulatedDevice::LiveModules() const
{
    Lock lock(m_lock);
    return m_liveModules;
}

SimulatedDevice& TheDevice()
{
    // Constructed on the first call, which C++ makes thread-safe, so there is no dependence on the
    // order of global initialisation.
    static SimulatedDevice device;
    return device;
}

}  // namespace sim
