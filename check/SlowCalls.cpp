// Calls slower than the program's polling period. The program reads both
// channels in each tick of its 500 ms timer and answers clicks only once a
// tick has returned; a call of the readings that takes longer than the
// period leaves the next tick due at once, so the program's window answers
// clicks only between ticks. A slow Scan or Activate holds Start's click
// that long. The program still works, so the exit status does not change.
#include "Report.h"

#include "SystemText.h"

namespace
{
// The program's polling timer.
constexpr DWORD kPollPeriodMs = 500;

std::string WhatTheProgramDoes(const Step& step)
{
    if (step.stage == Stage::Readings)
        return "the program's ticks then follow one another at once, and it answers clicks only "
               "between ticks";
    return "the program's Start then answers no click for that long, and clicks are answered "
           "only once it has returned";
}

std::string SlowText(const Step& step)
{
    return step.call + " took " + std::to_string(step.nDurationMs) +
           " ms, longer than the program's " + std::to_string(kPollPeriodMs) + " ms polling period";
}
}  // namespace

void Report::NoteIfSlow(const Step& step)
{
    if (!step.bTimed || !step.bPaced || step.nDurationMs <= kPollPeriodMs)
        return;
    m_slowCalls.emplace_back(m_steps.size() - 1, WhatTheProgramDoes(step));
    if (m_bStreamText)
        WriteWarningLine(m_slowCalls.size() - 1);
}

// "WARN readings     ReadRaw(7, &raw) tick 1 took 1503 ms, longer than ...: the program's ..."
void Report::WriteWarningLine(size_t nWarning) const
{
    const auto& [nStep, consequence] = m_slowCalls[nWarning];
    const Step& step = m_steps[nStep];
    std::string stage = StageName(step.stage);
    stage.resize(13, ' ');
    std::fprintf(m_pOut, "WARN %s%s: %s\n", stage.c_str(), SlowText(step).c_str(),
                 consequence.c_str());
    std::fflush(m_pOut);
}

// For the summary: the number of slow calls and the slowest, or nothing.
std::string Report::SlowNote() const
{
    if (m_slowCalls.empty())
        return std::string();
    size_t nSlowest = m_slowCalls.front().first;
    for (const auto& slowCall : m_slowCalls)
    {
        if (m_steps[slowCall.first].nDurationMs > m_steps[nSlowest].nDurationMs)
            nSlowest = slowCall.first;
    }
    const std::string count = m_slowCalls.size() == 1
                                  ? std::string("1 call was slow")
                                  : std::to_string(m_slowCalls.size()) + " calls were slow";
    for (const auto& slowCall : m_slowCalls)
    {
        if (slowCall.first == nSlowest)
            return "; note: " + count + " (" + SlowText(m_steps[nSlowest]) +
                   "): " + slowCall.second;
    }
    return std::string();
}

std::string Report::WarningsJson() const
{
    std::string json = "[";
    for (size_t i = 0; i < m_slowCalls.size(); ++i)
    {
        const auto& [nStep, consequence] = m_slowCalls[i];
        const Step& step = m_steps[nStep];
        json += i == 0 ? "\n" : ",\n";
        json += "    {\"stage\": " + JsonString(StageName(step.stage)) +
                ", \"step\": " + JsonString(step.call) +
                ", \"durationMs\": " + JsonInteger(step.nDurationMs) +
                ", \"pollPeriodMs\": " + JsonInteger(kPollPeriodMs) +
                ", \"warning\": " + JsonString(SlowText(step) + ": " + consequence) + "}";
    }
    json += m_slowCalls.empty() ? "]" : "\n  ]";
    return json;
}
