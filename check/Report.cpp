/*
 * Keeps the steps in the order they are added and turns them into streamed text lines or one JSON
 * document. Add stores a step, prints its line when streaming, then lets NoteIfSlow add a warning.
 * The verdict is not stored: the exit status, the summary and the JSON each ask FirstFailure
 * again, so they agree as long as no step is added in between. Finish comes last, because it
 * writes only what has been collected by then.
 */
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

// The step is moved into the list first, and what follows reads it from there, since the parameter
// is empty of content after the move. Printing before NoteIfSlow puts a slow call's WARN line
// below the line of the call itself.
void Report::Add(Step step)
{
    m_steps.push_back(std::move(step));
    if (m_bStreamText)
        WriteTextLine(m_steps.back());
    NoteIfSlow(m_steps.back());
}

// The reason goes into delivered and problem stays empty, so the step does not count as failed and
// cannot change the exit status.
void Report::NotRun(Stage stage, const std::string& reason)
{
    Step step;
    step.stage = stage;
    step.call = "not run";
    step.delivered = reason;
    step.bNotRun = true;
    Add(std::move(step));
}

// The pointer leads into m_steps, so it holds only until the next Add, which may move the vector's
// elements.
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
    // Pads the stage to a fixed column: "readings" gets five spaces after it. A name longer than
    // 13 characters would be cut.
    stage.resize(13, ' ');
    line += stage + step.call;
    if (step.bHasResult)
        line += " -> " + ResultText(step);
    if (step.bTimed)
        line += " (" + std::to_string(step.nDurationMs) + " ms)";
    // A colon sets the text off from a result or from "not run"; after a bare call name a space is
    // enough.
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
    // A consequence given by the step itself goes before the stage's usual one.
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
    JsonValue document;
    document["program"] = "DuvantelCheck";
    document["version"] = VersionText();
    document["commit"] = CommitText();
    document["passed"] = pFailure == nullptr;
    document["exitStatus"] = ExitStatus();
    // Set to null first, so that the key is there in a passing run too; a failure turns it into an
    // object below.
    document["firstFailure"] = nullptr;
    if (pFailure != nullptr)
    {
        JsonValue& firstFailure = document["firstFailure"];
        firstFailure["stage"] = StageName(pFailure->stage);
        firstFailure["step"] = pFailure->call;
        firstFailure["problem"] = pFailure->problem;
    }
    document["summary"] = SummaryText();
    // Made an array explicitly, so that a run without steps gives [] and not null.
    JsonValue& steps = document["steps"] = JsonValue::array();
    for (const Step& step : m_steps)
        steps.push_back(StepJson(step));
    document["warnings"] = WarningsJson();
    // A text that is not UTF-8 (a component's odd name) is written with
    // U+FFFD where it fails, so that the document stays one.
    const std::string text = document.dump(2, ' ', false, JsonValue::error_handler_t::replace);
    std::fprintf(m_pOut, "%s\n", text.c_str());
    std::fflush(m_pOut);
}

JsonValue Report::StepJson(const Step& step)
{
    JsonValue json;
    json["stage"] = StageName(step.stage);
    json["step"] = step.call;
    json["status"] = step.bNotRun ? "not run" : step.Failed() ? "failed" : "ok";
    if (step.bHasResult)
    {
        json["hresult"] = HexResult(step.hr);
        json["hresultName"] = ResultName(step.hr);
        json["message"] = ResultMessage(step.hr, step.subject);
    }
    if (step.bTimed)
        json["durationMs"] = step.nDurationMs;
    json["delivered"] = step.delivered;
    JsonValue& values = json["values"] = JsonValue::object();
    for (const auto& [name, value] : step.values)
        values[name] = value;
    // Null for a step that passes, whereas hresult and durationMs are left out altogether when the
    // step has none.
    json["problem"] = step.Failed() ? JsonValue(step.problem) : JsonValue();
    return json;
}
