// The fixture of the Start/Stop, limits and polling tests: the real main
// dialog run modally against the fake component, with its timer, bar and
// text calls recorded and its timer a manual one unless a test asks for the
// system's.
#pragma once

#include "CallLog.h"
#include "DialogHarness.h"
#include "DisplayRecorder.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"

#include "resource.h"

#include <string>
#include <vector>

class ReadingsTest : public DialogTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Steps: the dialog is shown, Connect is clicked and has succeeded.
    UiScript& Connect(UiScript& script);
    // Steps: Start is clicked and polling has begun.
    UiScript& Start(UiScript& script);
    // Steps: Close is clicked.
    UiScript& Close(UiScript& script);

    // Ends the connection, checks that everything was given back, and
    // starts the fake and the log afresh, numbering from 1 again.
    void StartAfresh();

    // One tick, as the timer would deliver it.
    void Tick() { ::SendMessageA(dlg.m_hWnd, WM_TIMER, 1, 0); }

    // The log from a mark on.
    size_t Mark() const { return CallLog::Get().Entries().size(); }
    std::vector<std::string> LogSince(size_t nMark) const { return CallLog::Get().From(nMark); }

    // The limits, by value number, as the fake delivers them.
    void SetLimits(float fTobjMin, float fTobjMax, float fTambMin, float fTambMax);

    // "Tobj1 \"26.8\" at 26" from what the dialog shows.
    std::string Shown(int nValueId, int nBarId) const;
    // "Tobj1 -40..50, labels \"-40\" \"51\"" from what the dialog shows.
    std::string LimitsShown(int nMinId, int nMaxId, int nBarId) const;
    // Both channels' limits: "Tobj1 labels ..., bar ...; Tamb labels ...".
    std::string BothLimitsShown() const;

    ExampleDlgUnderTest dlg;
    DisplayRecorder recorder;
};

using expected::ErrorBox;
