/*
 * Sets up COM and the fake component around each test, runs the dialog modally under a script, and
 * reads focus and progress bars from its window.
 */
#include "DialogHarness.h"

#include "CallLog.h"

#include <commctrl.h>

void DialogTest::SetUp()
{
    // S_FALSE fails too: it would mean an earlier test left COM initialised on this thread.
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    fake.Reset();
    fake.Register();
}

void DialogTest::TearDown()
{
    // Revoked while COM is still initialised, hence before CoUninitialize.
    fake.Revoke();
    ::CoUninitialize();
    DrainQuitMessage();
    EXPECT_EQ(fake.LiveObjects(), 0) << "fake objects still referenced";
    EXPECT_EQ(fake.UnfreedStrings(), 0) << "strings from the component not freed";
    EXPECT_EQ(fake.DoubleFrees(), 0) << "strings freed twice";
}

INT_PTR DialogTest::RunDialog(ExampleDlgUnderTest& dlg, UiScript& script)
{
    AfxGetThread()->m_pMainWnd = &dlg;
    script.Start();
    INT_PTR nResult = dlg.DoModal();
    script.Stop();
    DrainQuitMessage();
    EXPECT_TRUE(script.Finished()) << script.Outcome();
    return nResult;
}

int FocusedControl(HWND hDialog)
{
    HWND hFocus = ::GetFocus();
    // Only direct children count, so focus in the edit field inside a combo box gives -1.
    if (hFocus == nullptr || ::GetParent(hFocus) != hDialog)
        return -1;
    return ::GetDlgCtrlID(hFocus);
}

int BarPosition(HWND hDialog, int nBarId)
{
    return static_cast<int>(::SendDlgItemMessageA(hDialog, nBarId, PBM_GETPOS, 0, 0));
}

PBRANGE BarRange(HWND hDialog, int nBarId)
{
    PBRANGE range = {};
    ::SendDlgItemMessageA(hDialog, nBarId, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}
