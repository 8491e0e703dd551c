// Runs the real application object's InitInstance, the program's whole
// working life, with a script driving the windows it shows. COM is left to
// InitInstance itself: the fixture initialises nothing, and the fake
// component is registered by the test (from the script's first step when
// the apartment is InitInstance's own).
#pragma once

#include "CallLog.h"
#include "FakeComponent.h"
#include "MessageBoxProbe.h"
#include "UiScript.h"

#include <afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AppRunTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // theApp.InitInstance() with the script started first and the
    // program's CoInitializeEx/CoUninitialize logged while it runs. The log
    // as it stood when InitInstance returned, without the calls that the
    // system made on the thread meanwhile, is kept in m_log.
    BOOL RunInitInstance(UiScript& script);

    FakeComponent& fake = FakeComponent::Get();
    std::vector<std::string> m_log;
    // For a test whose program may end before its script does: a click of
    // Close made inside a component call ends it wherever the script is.
    bool m_bProgramMayEndFirst = false;
    // For a test that proves that the program ends with no message from
    // outside: no timer of the fixture's runs on the thread, and the test
    // bounds the run itself (it stops its script too).
    bool m_bNoWatch = false;

private:
    int m_nLiveObjectsBefore = 0;
};

// The main window's dialog once it is shown, or null.
HWND ShownMainDialog();

// Whether an entry starting with the prefix has been logged.
bool LogHas(const std::string& prefix);

// Undoes every initialisation of COM still held on this thread, so that the
// next test starts outside any apartment; returns how many there were.
int LeaveApartment();

// What a CoInitializeEx(COINIT_APARTMENTTHREADED) on this thread returns now;
// a successful probe is undone at once.
HRESULT ProbeApartment();
