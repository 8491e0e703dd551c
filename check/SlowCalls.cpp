// Calls, and ticks, slower than the program's polling period. Every call
// the program makes is made on its one thread, so for as long as a call
// takes the program's window answers no click; the period is the pace the
// program keeps. A call of a tick, or a tick whose reads together take
// longer than the period, leaves the next tick due at once, so the window
// answers clicks only between ticks. The program still works, so the exit
// status does not change.
#include "Report.h"

#include "SystemText.h"
#include "device/ModuleProtocol.h"

namespace
{
constexpr DWORD kPollPeriodMs = ModuleProtocol::kPollPeriodMs;

// What the program does meanwhile, by the sequence the call belongs to.
std::string WhatTheProgramDoes(Stage stage)
{
    switch (stage)
    {
    case Stage::Readings:
        return "the program's ticks then follow one another at once, and it answers clicks only "
               "between ticks";
    case Stage::Limits:
        return "the program's Start then answers no click for that long, and clicks are answered "
               "only once it has returned";
    case Stage::Shutdown:
        return "the program's Disconnect and its exit then answer no click for that long, and "
               "clicks are answered only once it has returned";
    default:
        return "the program's Connect then answers no click for that long, and clicks are "
               "answered only once it has returned";
    }
}

std::string SlowText(const std::string& what, DWORD nMs)
{
    return what + " took " + std::to_string(nMs) + " ms, longer than the program's " +
           std::to_string(kPollPeriodMs) + " ms polling period";
}
}  // namespace

void Report::NoteIfSlow(const Step& step)
{
    if (!step.bTimed || step.nDurationMs <= kPollPeriodMs)
        return;
    AddWarning({step.stage, step.call, step.call, step.nDurationMs, WhatTheProgramDoes(step.stage),
                false});
}

// A tick none of whose reads was slow alone, but whose reads together were.
void Report::EndTick(unsigned nTick)
{
    DWORD nTotalMs = 0;
    for (const Step& step : m_steps)
    {
        if (step.stage != Stage::Readings || step.nTick != nTick || !step.bTimed)
            continue;
        if (step.nDurationMs > kPollPeriodMs)
            return;  // warned about already
        nTotalMs += step.nDurationMs;
    }
    if (nTotalMs <= kPollPeriodMs)
        return;
    const std::string tick = "tick " + std::to_string(nTick);
    AddWarning({Stage::Readings, tick, tick + "'s reads together", nTotalMs,
                WhatTheProgramDoes(Stage::Readings), true});
}

void Report::AddWarning(SlowWarning warning)
{
    m_slowCalls.push_back(std::move(warning));
    if (m_bStreamText)
        WriteWarningLine(m_slowCalls.back());
}

// "WARN readings     ReadRaw(7, &raw) tick 1 took 1503 ms, longer than ...: the program's ..."
void Report::WriteWarningLine(const SlowWarning& warning) const
{
    std::string stage = StageName(warning.stage);
    stage.resize(13, ' ');
    std::fprintf(m_pOut, "WARN %s%s: %s\n", stage.c_str(),
                 SlowText(warning.what, warning.nMs).c_str(), warning.consequence.c_str());
    std::fflush(m_pOut);
}

// For the summary: the number of slow calls and ticks and the slowest, or
// nothing.
std::string Report::SlowNote() const
{
    if (m_slowCalls.empty())
        return std::string();
    const SlowWarning* pSlowest = &m_slowCalls.front();
    size_t nTicks = 0;
    for (const SlowWarning& warning : m_slowCalls)
    {
        if (warning.nMs > pSlowest->nMs)
            pSlowest = &warning;
        nTicks += warning.bTick ? 1 : 0;
    }
    const size_t nCalls = m_slowCalls.size() - nTicks;
    std::string count;
    if (nCalls != 0)
        count = nCalls == 1 ? std::string("1 call") : std::to_string(nCalls) + " calls";
    if (nTicks != 0)
        count += (count.empty() ? "" : " and ") +
                 (nTicks == 1 ? std::string("1 tick") : std::to_string(nTicks) + " ticks");
    count += m_slowCalls.size() == 1 ? " was slow" : " were slow";
    return "; note: " + count + " (" + SlowText(pSlowest->what, pSlowest->nMs) +
           "): " + pSlowest->consequence;
}

JsonValue Report::WarningsJson() const
{
    JsonValue json = JsonValue::array();
    for (const SlowWarning& warning : m_slowCalls)
    {
        JsonValue entry;
        entry["stage"] = StageName(warning.stage);
        entry["step"] = warning.step;
        entry["durationMs"] = warning.nMs;
        entry["pollPeriodMs"] = kPollPeriodMs;
        entry["warning"] = SlowText(warning.what, warning.nMs) + ": " + warning.consequence;
        json.push_back(std::move(entry));
    }
    return json;
}
