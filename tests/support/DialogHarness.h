// Runs the real main dialog modally as the application's main window,
// against the fake component, with a script driving it.
#pragma once

#include "FakeComponent.h"
#include "UiScript.h"

#include <ui/ExampleDlg.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

// The main dialog with its state open to the tests.
class ExampleDlgUnderTest : public CExampleDlg
{
public:
    using CExampleDlg::m_fTambMax;
    using CExampleDlg::m_fTambMin;
    using CExampleDlg::m_fTobjMax;
    using CExampleDlg::m_fTobjMin;
    using CExampleDlg::m_hIcon;
    using CExampleDlg::m_nTimer;
    using CExampleDlg::m_pModule;
    using CExampleDlg::OnConnect;
    using CExampleDlg::OnStartStop;
    using CExampleDlg::OnTimer;
    using CExampleDlg::ReadLimits;
};

// COM initialised as a single-threaded apartment, the fake component reset
// and registered, for each test.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // DoModal's result. The script starts with the dialog's modal loop.
    INT_PTR RunDialog(ExampleDlgUnderTest& dlg, UiScript& script);

    FakeComponent& fake = FakeComponent::Get();
};

// The window that has the focus, as a control identifier of the dialog
// (-1 when it is elsewhere).
int FocusedControl(HWND hDialog);
// A progress bar's position and range.
int BarPosition(HWND hDialog, int nBarId);
PBRANGE BarRange(HWND hDialog, int nBarId);
