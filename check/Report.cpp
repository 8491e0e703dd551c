#include "Report.h"

#include "BuildIdentity.h"
#include "Options.h"
#include "SystemText.h"

namespace
{
std::string ResultText(const Step& step)
{
    return step.bHasResult ? DescribeResult(step.hr, step.subject) : std::string();
}
}  // namespace

Report::Report(FILE* pOut, bool bStreamText) : m_pOut(pOut), m_bStreamText(bStreamText)
{
}

void Report::Add(Step step)
{
    m_steps.push_back(std::move(step));
    if (m_bStreamText)
        WriteTextLine(m_steps.back());
    NoteIfSlow(m_steps.back());
}

void Report::NotRun(Stage stage, const std::string& reason)
{
    Step step;
    step.stage = stage;
    step.call = "not run";
    step.delivered = reason;
    step.bNotRun = true;
    Add(std::move(step));
}

const Step* Report::FirstFailure() const
{
    for (const Step& step : m_steps)
    {
        if (step.Failed())
            return &step;
    }
    return nullptr;
}

int Report::ExitStatus() const
{
    const Step* pFailure = FirstFailure();
    return pFailure ? StageExitStatus(pFailure->stage) : kExitPassed;
}

// "FAIL connection   Open(0) -> 0x80004005 E_FAIL "Unspecified error" -- the call failed"
void Report::WriteTextLine(const Step& step) const
{
    const char* pszStatus = step.bNotRun ? "--  " : step.Failed() ? "FAIL" : "ok  ";
    std::string line = std::string(pszStatus) + " ";
    std::string stage = StageName(step.stage);
    stage.resize(13, ' ');
    line += stage + step.call;
    if (step.bHasResult)
        line += " -> " + ResultText(step);
    if (step.bTimed)
        line += " (" + std::to_string(step.nDurationMs) + " ms)";
    if (!step.delivered.empty())
        line += (step.bHasResult || step.bNotRun ? ": " : " ") + step.delivered;
    if (step.Failed())
        line += " -- " + step.problem;
    std::fprintf(m_pOut, "%s\n", line.c_str());
    std::fflush(m_pOut);
}

std::string Report::SummaryText() const
{
    const Step* pFailure = FirstFailure();
    if (pFailure == nullptr)
        return "PASSED: every step; the component answers DuvantelExample's calls, made once each in its order, as it needs" +
               SlowNote() + " (exit status 0)";
    const std::string consequence = pFailure->consequence.empty()
                                        ? StageConsequence(pFailure->stage)
                                        : pFailure->consequence;
    const std::string result = pFailure->bHasResult ? " -> " + HexResult(pFailure->hr)
                                                    : std::string();
    return "FAILED at " + std::string(StageName(pFailure->stage)) + ", " + pFailure->call + result +
           ": " + pFailure->problem + "; " + consequence + SlowNote() + " (exit status " +
           std::to_string(StageExitStatus(pFailure->stage)) + ")";
}

void Report::Finish()
{
    if (m_bStreamText)
    {
        std::fprintf(m_pOut, "%s\n", SummaryText().c_str());
        std::fflush(m_pOut);
        return;
    }
    WriteJson();
}

void Report::WriteJson() const
{
    const Step* pFailure = FirstFailure();
    std::string json = "{\n  \"program\": \"DuvantelCheck\",\n";
    json += "  \"version\": " + JsonString(VersionText()) + ",\n";
    json += "  \"commit\": " + JsonString(CommitText()) + ",\n";
    json += "  \"passed\": " + JsonBool(pFailure == nullptr) + ",\n";
    json += "  \"exitStatus\": " + JsonInteger(ExitStatus()) + ",\n";
    if (pFailure != nullptr)
    {
        json += "  \"firstFailure\": {\"stage\": " + JsonString(StageName(pFailure->stage)) +
                ", \"step\": " + JsonString(pFailure->call) +
                ", \"problem\": " + JsonString(pFailure->problem) + "},\n";
    }
    else
    {
        json += "  \"firstFailure\": null,\n";
    }
    json += "  \"summary\": " + JsonString(SummaryText()) + ",\n";
    json += "  \"steps\": [";
    for (size_t i = 0; i < m_steps.size(); ++i)
    {
        const Step& step = m_steps[i];
        json += i == 0 ? "\n" : ",\n";
        json += "    {\"stage\": " + JsonString(StageName(step.stage));
        json += ", \"step\": " + JsonString(step.call);
        json += ", \"status\": " + JsonString(step.bNotRun    ? "not run"
                                              : step.Failed() ? "failed"
                                                              : "ok");
        if (step.bHasResult)
        {
            json += ", \"hresult\": " + JsonString(HexResult(step.hr));
            json += ", \"hresultName\": " + JsonString(ResultName(step.hr));
            json += ", \"message\": " + JsonString(ResultMessage(step.hr, step.subject));
        }
        if (step.bTimed)
            json += ", \"durationMs\": " + JsonInteger(step.nDurationMs);
        json += ", \"delivered\": " + JsonString(step.delivered);
        json += ", \"values\": {";
        for (size_t k = 0; k < step.values.size(); ++k)
            json += (k == 0 ? "" : ", ") + JsonString(step.values[k].first) + ": " +
                    step.values[k].second;
        json += "}";
        json += ", \"problem\": " +
                (step.Failed() ? JsonString(step.problem) : std::string("null"));
        json += "}";
    }
    json += "\n  ],\n";
    json += "  \"warnings\": " + WarningsJson() + "\n}\n";
    std::fputs(json.c_str(), m_pOut);
    std::fflush(m_pOut);
}
