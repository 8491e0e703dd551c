// CWnd::Default hands the message being handled, with its parameters
// unchanged, to the default processing, and gives back its result; messages
// a map lacks go there too. The dialog's window class is the tests' own, so
// that its procedure, the default processing, records what it gets.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

namespace
{
// Messages from WM_APP up are left to applications, so the system gives this one no meaning of its
// own.
const UINT kUnmappedMessage = WM_APP + 7;
// What the default processing answers: a made-up icon handle, which only
// travels back through the handlers.
const LRESULT kDefaultDragIcon = 0x13570;
// Differs from the 0 that DefDlgProc gives for a message it does not know, so the answer can only
// have come from the procedure below.
const LRESULT kUnmappedResult = 0x5A5A;

// Stands where the default dialog procedure would. WM_SYSCOMMAND is recorded and still goes on to
// DefDlgProcA, which has to act on SC_CLOSE; the other two are answered here with values the test
// can recognise.
LRESULT CALLBACK ObservedClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::string args = Hex(wParam) + " " + Hex(static_cast<ULONG_PTR>(lParam));
    switch (message)
    {
    case WM_SYSCOMMAND:
        Record("default processing: WM_SYSCOMMAND " + args);
        break;
    case WM_QUERYDRAGICON:
        Record("default processing: WM_QUERYDRAGICON " + args);
        return kDefaultDragIcon;
    case kUnmappedMessage:
        Record("default processing: WM_APP+7 " + args);
        return kUnmappedResult;
    default:
        break;
    }
    return ::DefDlgProcA(hWnd, message, wParam, lParam);
}

void RegisterObservedClass()
{
    // A class stays registered for the life of the process and a second registration of the name
    // fails, so this is done once. After a failure the flag stays false and the next test tries
    // again.
    static bool bRegistered = false;
    if (bRegistered)
        return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ObservedClassProc;
    // DefDlgProc keeps its own data in these extra bytes of the window, so a class used for
    // dialogs must reserve them.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    // A system colour given in place of a brush has to be its index plus 1.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = TEST_OBSERVED_CLASS;
    bRegistered = ::RegisterClassA(&wc) != 0;
}

class DefaultDialog : public CDialog
{
public:
    DefaultDialog() : CDialog(IDD_TEST_OBSERVED) {}

    // The nested WM_QUERYDRAGICON runs OnQueryDragIcon, with a Default of its own, before the
    // outer Default is reached. That one must still pass 0x130 and 0x560078, not the 0 and 0 of
    // the nested message. SC_CLOSE skips the nested message, so its part of the record is just two
    // lines.
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        Record("OnSysCommand " + Hex(nID) + " " + Hex(static_cast<ULONG_PTR>(lParam)));
        // A message handled in between must not change what Default passes.
        if (nID != SC_CLOSE)
            SendMessage(WM_QUERYDRAGICON);
        Default();
    }
    HCURSOR OnQueryDragIcon()
    {
        // The result goes back unchanged as the handler's return value, so whoever sent the
        // message receives the icon that the class procedure gave.
        const LRESULT lResult = Default();
        Record("OnQueryDragIcon: Default gave " +
               std::string(lResult == kDefaultDragIcon ? "the default processing's icon"
                                                       : Hex(static_cast<ULONG_PTR>(lResult))));
        return reinterpret_cast<HCURSOR>(lResult);
    }

    DECLARE_MESSAGE_MAP()
};

// kUnmappedMessage has no entry here, so it has to reach the class procedure without any handler.
BEGIN_MESSAGE_MAP(DefaultDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

class DefaultTest : public FrameworkTest
{
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The class must exist before the dialog is created, since a template that names an
        // unknown class gives no window.
        RegisterObservedClass();
    }
};

TEST_F(DefaultTest, PassesTheCurrentMessageOnUnchanged)
{
    DefaultDialog dlg;
    HWND hDlg = nullptr;
    UiScript script(UiScript::ActionLog::On);
    WaitForDialog(script, "Observed test", hDlg)
        .Do("post WM_SYSCOMMAND 0x130 0x560078",
            [&] { ::PostMessageA(hDlg, WM_SYSCOMMAND, 0x130, 0x560078); })
        .Do("send WM_QUERYDRAGICON",
            [&]
            {
                // Sending runs the handler before it returns, so the "answered" line follows the
                // handler's lines. The WM_SYSCOMMAND steps post instead, and their message is
                // handled after the step has ended.
                const LRESULT lResult = ::SendMessageA(hDlg, WM_QUERYDRAGICON, 0, 0);
                Record("answered with the default processing's icon: " +
                       YesNo(lResult == kDefaultDragIcon));
            })
        .Do("send WM_APP+7 0x11 0x22, which no map has",
            [&]
            {
                const LRESULT lResult = ::SendMessageA(hDlg, kUnmappedMessage, 0x11, 0x22);
                Record("answered with the default processing's result: " +
                       YesNo(lResult == kUnmappedResult));
            })
        .Do("post WM_SYSCOMMAND SC_CLOSE",
            [&] { ::PostMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
    const INT_PTR nResult = RunModal(dlg, script);
    // The default processing of SC_CLOSE closes the dialog as its close box
    // would: with IDCANCEL.
    EXPECT_EQ(IDCANCEL, nResult);
    // In the first step the nested WM_QUERYDRAGICON stands between OnSysCommand and its default
    // processing, which is the case the test is about. 0xF060 is SC_CLOSE.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{
            "> post WM_SYSCOMMAND 0x130 0x560078", "OnSysCommand 0x130 0x560078",
            "default processing: WM_QUERYDRAGICON 0x0 0x0",
            "OnQueryDragIcon: Default gave the default processing's icon",
            "default processing: WM_SYSCOMMAND 0x130 0x560078", "> send WM_QUERYDRAGICON",
            "default processing: WM_QUERYDRAGICON 0x0 0x0",
            "OnQueryDragIcon: Default gave the default processing's icon",
            "answered with the default processing's icon: yes",
            "> send WM_APP+7 0x11 0x22, which no map has", "default processing: WM_APP+7 0x11 0x22",
            "answered with the default processing's result: yes", "> post WM_SYSCOMMAND SC_CLOSE",
            "OnSysCommand 0xF060 0x0", "default processing: WM_SYSCOMMAND 0xF060 0x0"}),
        Recorded());
}
}  // namespace
