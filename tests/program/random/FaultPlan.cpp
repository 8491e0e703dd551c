/*
 * Turns one stream of random numbers into a script of faults for the fake component and the
 * program's timer, and counts afterwards how many took effect. RandomFaultPlan fills queues with
 * one entry per call of an operation, changes single outputs such as the name or a limit, and
 * notes each choice as text. All draws come from one generator in a fixed order, so a draw added
 * or moved changes the plan a seed gives. RandomReading and RawNextToLimit supply raw readings,
 * and FaultsMet compares the plan with the script left after the run.
 */
#include "FaultPlan.h"

#include <CallLog.h>
#include <ExactReading.h>

#include "resource.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

namespace
{
// Every operation whose result the fake takes from the script.
const std::vector<std::string> kOperations = {
    "Module.Create", "Open",  "Configure",      "GetDevice", "QueryIdentity",
    "GetName",       "Scan",  "SelectTarget",   "Activate",  "GetConfigValue",
    "Halt",          "Close", "Runtime.Create", "Shutdown",
};

// Every operation that may run the message loop, and the clicks it may
// post there.
const std::vector<std::string> kPumpingOperations = []
{
    // ReadRaw is added only here: its results come with the readings and not from the results
    // queues. The list copies kOperations, so it must stay defined below it, as globals of one
    // file are initialised in the order they are defined.
    std::vector<std::string> operations = kOperations;
    operations.push_back("ReadRaw");
    return operations;
}();

struct PumpClick
{
    FakeScript::Clicks clicks;
    const char* what;
    int nWeight;
};

// Close and a session that ends end the run, so they come seldom.
const PumpClick kPumpClicks[] = {
    {{IDC_CONNECT}, "a click of Connect", 6},
    {{IDC_DISCONNECT}, "a click of Disconnect", 8},
    {{IDC_START}, "a click of Start/Stop", 6},
    {{FakeScript::kPumpOnly}, "no click", 4},
    {{IDOK}, "a click of OK or Close", 1},
    {{FakeScript::kAboutCommand}, "the About command", 3},
    {{IDC_DISCONNECT, IDC_CONNECT}, "a click of Disconnect, then of Connect", 3},
    {{FakeScript::kSessionEnd, IDC_CONNECT}, "the session's end, then a click of Connect", 1},
    {{FakeScript::kSessionEndCalledOff}, "a session end called off", 1},
};

// Walks the table and takes each weight off the pick until the pick falls inside an entry. A pick
// of 13 leaves 7 after Connect's 6, which is below Disconnect's 8, so Disconnect is chosen.
const PumpClick& RandomPumpClick(SplitMix& rng)
{
    int nTotal = 0;
    for (const PumpClick& click : kPumpClicks)
        nTotal += click.nWeight;
    int nPick = rng.Between(0, nTotal - 1);
    for (const PumpClick& click : kPumpClicks)
    {
        if (nPick < click.nWeight)
            return click;
        nPick -= click.nWeight;
    }
    return kPumpClicks[0];
}

// Each code has the sign bit set, which is what makes FAILED true. The last two are the ends of
// the failing range: the lowest negative value and -1.
const std::vector<HRESULT> kFailures = {
    E_FAIL,
    E_UNEXPECTED,
    E_NOINTERFACE,
    E_POINTER,
    E_OUTOFMEMORY,
    E_INVALIDARG,
    E_ABORT,
    E_NOTIMPL,
    E_ACCESSDENIED,
    RPC_E_DISCONNECTED,
    CO_E_NOTINITIALIZED,
    REGDB_E_CLASSNOTREG,
    CLASS_E_CLASSNOTAVAILABLE,
    static_cast<HRESULT>(0x80000000),
    static_cast<HRESULT>(0xFFFFFFFF),
};

HRESULT RandomFailure(SplitMix& rng)
{
    // Now and then any code with the sign bit set: only the sign may count.
    if (rng.Percent(10))
        return static_cast<HRESULT>(0x80000000u | static_cast<uint32_t>(rng.Next()));
    return rng.OneOf(kFailures);
}

// A success other than S_OK: mostly S_FALSE, sometimes any positive code.
HRESULT RandomOddSuccess(SplitMix& rng)
{
    if (rng.Percent(80))
        return S_FALSE;
    return static_cast<HRESULT>(static_cast<uint32_t>(rng.Next()) & 0x7FFFFFFFu);
}

struct NameChoice
{
    const char* what;
    std::optional<std::wstring> name;
};

// The embedded NUL needs the explicit length 13 (6 letters, the NUL, 6 letters); without it the
// string would end after Sensor. In the lone surrogate the Z also ends the hex escape, since it is
// no hex digit.
const std::vector<NameChoice> kOddNames = {
    {"no name", std::nullopt},
    {"an empty name", std::wstring()},
    {"a name with an embedded NUL", std::wstring(L"Sensor\0hidden", 13)},
    {"a 600-character name", std::wstring(600, L'W')},
    {"a name outside the ANSI code page", std::wstring(L"T\u00e9mp \u6e29\u5ea6 \u0416")},
    {"a lone surrogate", std::wstring(L"A\xD800Z")},
    {"control characters", std::wstring(L"tab\there\r\nnewline")},
};

// The two large whole numbers are the first floats outside a 32-bit int on either side: 2^31, and
// one float step of 256 below -2^31.
const std::vector<float> kOddLimits = {
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    FLT_MAX,
    -FLT_MAX,
    1e30f,
    -1e30f,
    2147483648.0f,
    -2147483904.0f,
    FLT_MIN,
    1e-40f,  // subnormal
    0.5f,
    -0.5f,
    2.5f,
    -0.0f,
};

std::string LimitText(float f)
{
    return Printf("%g", static_cast<double>(f));
}

bool Called(const std::vector<std::string>& log, const std::string& call)
{
    for (const std::string& entry : log)
    {
        if (entry.find(call) != std::string::npos)
            return true;
    }
    return false;
}
// SetTimer's results, one per call, then 1: most plans never fail it, some
// now and then.
void PlanTimerResults(SplitMix& rng, FaultPlan& plan)
{
    if (!rng.Percent(30))
        return;
    std::string line = "SetTimer gives";
    for (int nCalls = rng.Between(1, 12); nCalls > 0; --nCalls)
    {
        // 0 is how SetTimer reports failure; about a quarter of the planned calls get it.
        const UINT_PTR nResult = rng.Percent(25) ? 0 : 1;
        plan.timerResults.push_back(nResult);
        line += Printf(" %u", static_cast<unsigned>(nResult));
    }
    plan.lines.push_back(line + " (then 1)");
}
}  // namespace

FaultPlan RandomFaultPlan(SplitMix& rng)
{
    FaultPlan plan;
    FakeScript& script = plan.script;

    for (const std::string& operation : kOperations)
    {
        // Kind 0 leaves the operation alone, kind 1 puts a run of failures after the successes,
        // and kind 2 has successes only, about half of them odd.
        const int nKind = static_cast<int>(rng.Weighted({45, 40, 15}));
        if (nKind == 0)
            continue;  // always S_OK
        std::deque<HRESULT>& results = script.results[operation];
        std::string line = operation + ":";
        const int nCalls = rng.Between(1, 8);
        for (int i = 0; i < nCalls; ++i)
        {
            // Before the failure, S_OK or now and then another success.
            HRESULT hr = rng.Percent(nKind == 2 ? 50 : 15) ? RandomOddSuccess(rng) : S_OK;
            results.push_back(hr);
        }
        if (nKind == 1)
        {
            // One code is drawn for the whole run of failures. With 3 successes and 2 failures,
            // calls 4 and 5 fail with the same code and call 6 is S_OK again.
            const HRESULT hr = RandomFailure(rng);
            const int nTimes = rng.Between(1, 3);
            for (int i = 0; i < nTimes; ++i)
                results.push_back(hr);
        }
        for (size_t i = 0; i < results.size(); ++i)
            line += " " + HResultName(results[i]);
        plan.lines.push_back(line + " (then S_OK)");
    }

    for (const std::string& operation : kPumpingOperations)
    {
        if (!rng.Percent(25))
            continue;
        std::deque<FakeScript::Clicks>& calls = script.pumps[operation];
        std::string line = operation + " runs the message loop at";
        const char* pszSeparator = " ";
        for (int nPumps = rng.Between(1, 2); nPumps > 0; --nPumps)
        {
            // Each entry stands for one call, and quiet calls take an entry too, so the queue's
            // size after the click is pushed is the number of the call that pumps. Two quiet calls
            // and a click give call 3; a second round with no quiet call gives call 4.
            for (int nQuiet = rng.Between(0, 5); nQuiet > 0; --nQuiet)
                calls.push_back({FakeScript::kNoPump});
            const PumpClick& click = RandomPumpClick(rng);
            calls.push_back(click.clicks);
            line += Printf("%scall %zu (%s)", pszSeparator, calls.size(), click.what);
            pszSeparator = ", ";
        }
        plan.lines.push_back(line);
    }

    if (rng.Percent(20))
    {
        script.sameModule = true;
        plan.lines.push_back("Module.Create hands out the module object alive, while one is");
    }

    PlanTimerResults(rng, plan);

    for (const char* pszCreate : {"Module.Create", "Runtime.Create"})
    {
        if (!rng.Percent(5))
            continue;
        script.createsNoObject.insert(pszCreate);
        plan.lines.push_back(std::string(pszCreate) + " succeeds without an object");
    }

    switch (rng.Weighted({76, 8, 8, 8}))
    {
    case 1:
        script.device = FakeScript::Device::NoObject;
        plan.lines.push_back("GetDevice succeeds without an object");
        break;
    case 2:
        script.device = FakeScript::Device::WithoutIdentity;
        plan.lines.push_back("the device object has no identity");
        break;
    case 3:
        script.device = FakeScript::Device::IdentityNull;
        plan.lines.push_back("the identity query succeeds without an interface");
        break;
    default:
        break;
    }

    if (rng.Percent(40))
    {
        const NameChoice& choice = rng.OneOf(kOddNames);
        script.name = choice.name;
        plan.lines.push_back(std::string("GetName gives ") + choice.what);
    }

    switch (rng.Weighted({70, 10, 10, 10}))
    {
    case 1:
        script.scanType = VT_EMPTY;
        plan.lines.push_back("Scan gives VT_EMPTY");
        break;
    case 2:
        script.scanType = VT_I4;
        plan.lines.push_back("Scan gives VT_I4");
        break;
    case 3:
    {
        const int nBytes = rng.Between(0, 4);
        script.scanBytes.clear();
        for (int i = 0; i < nBytes; ++i)
            script.scanBytes.push_back(static_cast<char>(rng.Between(0, 255)));
        std::string line = Printf("Scan gives a VT_BSTR of %d bytes:", nBytes);
        for (char c : script.scanBytes)
            line += Printf(" %02X", static_cast<unsigned char>(c));
        plan.lines.push_back(line);
        break;
    }
    default:
        break;
    }

    // A limit that is exactly a reading's temperature, and the raw value
    // of that reading, by the register of the limit's channel.
    std::map<LONG, std::pair<USHORT, bool>> readingsAtLimits;  // raw, lower limit
    for (auto& [nValue, fLimit] : script.limits)
    {
        // Now and then exactly the temperature of a raw reading, which the
        // range test must take as inside.
        // The lower limits more often: the range test's lower side is where
        // a reading equal to the limit is easily taken for one below it.
        const bool bLower = nValue == 2 || nValue == 20;
        const int nKind = static_cast<int>(
            rng.Weighted({bLower ? 20 : 40, 15, 15, bLower ? 50 : 20}));
        if (nKind == 0)
            continue;
        if (nKind == 3)
        {
            // Raw 12000 is -33.15 degrees and raw 16000 is 46.85.
            const USHORT nRaw = static_cast<USHORT>(rng.Between(12000, 16000));
            fLimit = ExactReadingOf(nRaw).value;
            plan.lines.push_back(Printf("limit %ld is %.9g, the reading of raw %u", nValue,
                                        static_cast<double>(fLimit), nRaw));
            // The lower limit's reading wins over the upper's: it is read
            // exactly.
            const LONG nRegister = nValue == 1 || nValue == 2 ? 7 : 6;
            // An upper limit is stored only when the register has no entry yet, while a lower one
            // overwrites, so the result does not depend on which limit comes first.
            if (bLower || readingsAtLimits.count(nRegister) == 0)
                readingsAtLimits[nRegister] = {nRaw, bLower};
            continue;
        }
        fLimit = nKind == 1 ? rng.OneOf(kOddLimits)
                            : static_cast<float>(rng.Between(-400000, 400000)) / 100.0f;
        plan.lines.push_back(Printf("limit %ld is ", nValue) + LimitText(fLimit));
    }

    if (rng.Percent(50))
    {
        std::string line = "the bar of the channel read stops being its bar at ReadRaw call";
        const char* pszSeparator = " ";
        for (int nChanges = rng.Between(1, 3); nChanges > 0; --nChanges)
        {
            const int nCall = rng.Between(1, 12);
            const BarChange change = rng.Percent(50) ? BarChange::Renumbered
                                                     : BarChange::MovedUnderTheStatusLine;
            // A call number drawn twice keeps its first change, and the repeat is left out of the
            // text too.
            if (!plan.barChanges.emplace(nCall, change).second)
                continue;
            line += Printf("%s%d (%s)", pszSeparator, nCall,
                           change == BarChange::Renumbered ? "renumbered"
                                                           : "moved under the status line");
            pszSeparator = ", ";
        }
        plan.lines.push_back(line);
    }

    for (auto& [nRegister, nRaw] : script.steadyRaw)
    {
        if (!rng.Percent(50))
            continue;
        nRaw = RandomReading(rng).second;
        plan.lines.push_back(Printf("register %ld reads %u", nRegister, nRaw));
    }
    // The steady reading is then at the lower limit, or at the upper one or
    // one count off, now and then.
    for (const auto& [nRegister, atLimit] : readingsAtLimits)
    {
        const auto [nRaw, bLower] = atLimit;
        if (!bLower && !rng.Percent(50))
            continue;
        // The weighted index 0, 1 or 2 less 1 gives a step of -1, 0 or 1, with 0 half the time. An
        // upper limit at raw 13658 thus gives 13657, 13658 or 13659.
        const long nStep = bLower ? 0 : static_cast<long>(rng.Weighted({1, 2, 1})) - 1;
        // This replaces what the loop above may have drawn for the register, so of two lines about
        // one register the later one holds.
        script.steadyRaw[nRegister] = static_cast<USHORT>(std::clamp(nRaw + nStep, 0L, 65535L));
        plan.lines.push_back(
            Printf("register %ld reads %u, at a limit", nRegister, script.steadyRaw[nRegister]));
    }
    return plan;
}

std::pair<HRESULT, USHORT> RandomReading(SplitMix& rng)
{
    // 13657 and 13658 lie on either side of 0 degrees (-0.01 and 0.01), 32767 and 32768 on either
    // side of the 16-bit sign bit.
    static const std::vector<USHORT> kEdges = {0, 1, 13657, 13658, 32767, 32768, 65534, 65535};
    const USHORT nRaw = rng.Percent(25) ? rng.OneOf(kEdges)
                                        : static_cast<USHORT>(rng.Between(0, 65535));
    // The second chance applies to the remaining 20 percent: about 6 percent are odd successes and
    // 14 percent failures. A failing read still carries a raw value.
    const HRESULT hr = rng.Percent(80)   ? S_OK
                       : rng.Percent(30) ? RandomOddSuccess(rng)
                                         : RandomFailure(rng);
    return {hr, nRaw};
}

bool RawNextToLimit(SplitMix& rng, float fLimit, USHORT* pnRaw)
{
    // A count is 0.02 K, from -273.15 degrees Celsius.
    const double counts = (static_cast<double>(fLimit) + 273.15) / 0.02;
    // Written as a negated range so that a NaN, which fails the comparisons, is turned away as
    // well. The test must come before lround, whose result is unspecified for a value that does
    // not fit. *pnRaw is left alone here.
    if (!(counts > -2 && counts < 65537))
        return false;
    // Measured on the float that ExactReadingOf gives, not on counts, so a limit taken from a
    // reading is at distance 0 from it.
    auto distance = [fLimit](long nRaw)
    {
        return std::fabs(static_cast<double>(ExactReadingOf(static_cast<USHORT>(nRaw)).value) -
                         static_cast<double>(fLimit));
    };
    long nBest = std::clamp(std::lround(counts), 0L, 65535L);
    // Both neighbours are computed before the loop starts, so a change of nBest does not move the
    // second one.
    for (const long nRaw : {nBest - 1, nBest + 1})
    {
        // The range test must come first: distance casts to USHORT, and -1 would be measured as
        // 65535.
        if (nRaw >= 0 && nRaw <= 65535 && distance(nRaw) < distance(nBest))
            nBest = nRaw;
    }
    // The nearest most often: where the limit is a reading, it is that one.
    const long nStep = static_cast<long>(rng.Weighted({1, 2, 1})) - 1;
    *pnRaw = static_cast<USHORT>(std::clamp(nBest + nStep, 0L, 65535L));
    // A limit of 20.01 gives 293.16 / 0.02 = 14658, and so a result of 14657, 14658 or 14659.
    return true;
}

int FaultsMet(const FaultPlan& plan, const FakeScript& left, const std::vector<std::string>& log)
{
    int nFaults = 0;
    for (const auto& [operation, planned] : plan.script.results)
    {
        auto it = left.results.find(operation);
        const size_t nLeft = it == left.results.end() ? 0 : it->second.size();
        // The used entries are the ones at the front: 5 planned and 2 left count entries 0 to 2.
        // Adding nLeft on the left side avoids an unsigned underflow should more be left than
        // planned.
        for (size_t i = 0; i + nLeft < planned.size(); ++i)
            nFaults += planned[i] != S_OK ? 1 : 0;
    }
    for (const auto& [operation, planned] : plan.script.pumps)
    {
        auto it = left.pumps.find(operation);
        const size_t nLeft = it == left.pumps.end() ? 0 : it->second.size();
        // A call that stayed quiet is no fault, but a pump without a click is.
        for (size_t i = 0; i + nLeft < planned.size(); ++i)
            nFaults += planned[i] != FakeScript::Clicks{FakeScript::kNoPump} ? 1 : 0;
    }
    for (const std::string& create : plan.script.createsNoObject)
        nFaults += Called(log, create) ? 1 : 0;
    const FakeScript ordinary;
    if (plan.script.device != ordinary.device && Called(log, ".GetDevice("))
        ++nFaults;
    if (plan.script.name != ordinary.name && Called(log, ".GetName("))
        ++nFaults;
    if ((plan.script.scanType != ordinary.scanType ||
         plan.script.scanBytes != ordinary.scanBytes) &&
        Called(log, ".Scan("))
        ++nFaults;
    for (const auto& [nValue, fLimit] : plan.script.limits)
    {
        const float fOrdinary = ordinary.limits.at(nValue);
        // Compared by bits, because != would take -0.0 and 0.0 as the same limit.
        const bool bOdd = std::memcmp(&fLimit, &fOrdinary, sizeof fLimit) != 0;
        // The number must be followed by a bracket or a comma; otherwise limit 2 would also be
        // found in calls for 20 and 21.
        if (bOdd && (Called(log, Printf(".GetConfigValue(%ld)", nValue)) ||
                     Called(log, Printf(".GetConfigValue(%ld,", nValue))))
            ++nFaults;
    }
    return nFaults;
}
