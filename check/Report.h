// What the check found: one step per call or registration fact, in the
// order they were made, written as text lines as they come or as one JSON
// document at the end.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "JsonValue.h"
#include "Stage.h"

struct Step
{
    Stage stage = Stage::Registration;
    std::string call;  // "Open(0)", "CLSID_Module InprocServer32"
    bool bHasResult = false;
    HRESULT hr = S_OK;
    std::string delivered;  // what it gave, for people
    // What the system's message for the result names where it says "%1"
    // (a DLL's path, say); empty when the step does not know.
    std::string subject;
    // The same for scripts: name and JSON value.
    std::vector<std::pair<std::string, JsonValue>> values;
    std::string problem;      // why the step fails; empty when it passes
    std::string consequence;  // when it is not the stage's usual one
    bool bNotRun = false;     // a stage the program would not reach
    // How long the call took, for a step that is a call.
    bool bTimed = false;
    DWORD nDurationMs = 0;
    // The tick of a reading; 0 for every other step.
    unsigned nTick = 0;

    void SetResult(HRESULT hrResult)
    {
        bHasResult = true;
        hr = hrResult;
    }
    void SetDuration(DWORD nMs)
    {
        bTimed = true;
        nDurationMs = nMs;
    }
    void Value(std::string name, JsonValue json)
    {
        values.emplace_back(std::move(name), std::move(json));
    }
    bool Failed() const { return !problem.empty(); }
};

class Report
{
public:
    // With bStreamText, each step goes to pOut as a line as soon as it is
    // added, so that a call that hangs shows where it hangs.
    Report(FILE* pOut, bool bStreamText);

    void Add(Step step);
    // A stage that does not run, and why.
    void NotRun(Stage stage, const std::string& reason);

    // After a tick's reads: a warning when they took longer than the
    // polling period together (in SlowCalls.cpp).
    void EndTick(unsigned nTick);

    const Step* FirstFailure() const;
    int ExitStatus() const;

    // The summary line (text), or the whole JSON document.
    void Finish();

private:
    void WriteTextLine(const Step& step) const;
    std::string SummaryText() const;
    void WriteJson() const;
    static JsonValue StepJson(const Step& step);
    // A call or a tick slower than the polling period: its stage, its
    // step's name in the JSON, what the text calls it, how long it took,
    // and what the program then does.
    struct SlowWarning
    {
        Stage stage;
        std::string step;
        std::string what;
        DWORD nMs;
        std::string consequence;
        bool bTick;
    };
    // In SlowCalls.cpp.
    void NoteIfSlow(const Step& step);
    void AddWarning(SlowWarning warning);
    void WriteWarningLine(const SlowWarning& warning) const;
    std::string SlowNote() const;
    JsonValue WarningsJson() const;

    FILE* m_pOut;
    bool m_bStreamText;
    std::vector<Step> m_steps;
    std::vector<SlowWarning> m_slowCalls;
};
