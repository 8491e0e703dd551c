// The application object and the entry routine: the constructor registers
// the object, a null name becomes the executable's name, and AfxWinMain
// runs InitInstance, destroys a main window still set when it gives FALSE,
// and runs the message loop only when it gives TRUE.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "TestApp.h"
#include "MessageBoxProbe.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

namespace
{
// Opens a message box of its own with the default caption.
class BoxDialog : public CDialog
{
public:
    BoxDialog() : CDialog(IDD_TEST_KEYS) {}

    void OnOpenBox()
    {
        // MessageBox returns only when the box is closed, so this line lands in the record after
        // the script's step that clicks the button.
        Record("message box gave " + std::to_string(MessageBox("Default caption")));
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BoxDialog, CDialog)
    ON_COMMAND(ID_TEST_OPEN_BOX, &BoxDialog::OnOpenBox)
END_MESSAGE_MAP()

// A window of the framework's that is not a dialog, as a main window that
// InitInstance leaves set.
class PlainWindow : public CWnd
{
public:
    bool Create()
    {
        // STATIC is a system class, so nothing has to be registered, and without WS_VISIBLE the
        // window never appears.
        HWND hWnd = ::CreateWindowExA(0, "STATIC", "Plain window", WS_POPUP, 0, 0, 20, 20, nullptr,
                                      nullptr, ::GetModuleHandleA(nullptr), nullptr);
        if (hWnd == nullptr)
            return false;
        // Ties the window to this object; without it the framework would not see the window's
        // messages and PostNcDestroy would not be reached.
        BindCreatedWindow(hWnd);
        return true;
    }

protected:
    // Only records: the object is a local variable of the test and must not delete itself.
    void PostNcDestroy() override { Record("main window: PostNcDestroy"); }
};

using ApplicationTest = FrameworkTest;

TEST_F(ApplicationTest, TheConstructorRegistersTheObjectAsApplicationAndThread)
{
    EXPECT_EQ(&theTestApp, AfxGetApp());
    EXPECT_EQ(&theTestApp, AfxGetThread());
    EXPECT_EQ(::GetModuleHandleA(nullptr), AfxGetResourceHandle());
    EXPECT_EQ(::GetModuleHandleA(nullptr), theTestApp.m_hInstance);
}

// The expected text is the file name of the test program, so renaming the program changes this
// test and the caption expected in the message box test below.
TEST_F(ApplicationTest, ANullNameIsTheExecutablesNameWithoutItsExtension)
{
    EXPECT_STREQ("framework_tests", AfxGetAppName());
    EXPECT_STREQ("framework_tests", theTestApp.m_pszAppName);
}

TEST_F(ApplicationTest, AWindowsMessageBoxHasTheApplicationsNameAsItsDefaultCaption)
{
    BoxDialog dlg;
    HWND hDlg = nullptr, hBox = nullptr;
    UiScript script(UiScript::ActionLog::On);
    // The steps capture the handles by reference, because both are still null when the script is
    // built and are filled in only while it runs.
    WaitForDialog(script, "Keys test", hDlg)
        .Do("open the message box", [&] { PostCommand(hDlg, ID_TEST_OPEN_BOX); })
        .Wait("the message box is open", [&] { return (hBox = TopMessageBox()) != nullptr; })
        .Do("read and close it",
            [&]
            {
                // Caption, owner and text have to be read before the click, as the window is gone
                // afterwards.
                Record("\"" + WindowText(hBox) + "\" owned by \"" +
                       WindowText(::GetWindow(hBox, GW_OWNER)) +
                       "\": " + ReadMessageBox(hBox).text);
                ClickButton(hBox, IDOK);
            })
        .Wait("the message box is gone", [] { return TopMessageBox() == nullptr; })
        .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
    RunModal(dlg, script);
    // Steps added with Do leave a "> " line and those added with Wait leave none. The 1 is IDOK,
    // and it comes before "> end" because the script waits for the box to go.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"> open the message box", "> read and close it",
                                  "\"framework_tests\" owned by \"Keys test\": Default caption",
                                  "message box gave 1", "> end"}),
        Recorded());
}

// These tests run the entry routine once more on the application object that all tests share, so
// the fixture has to undo what a run leaves behind.
class EntryRoutineTest : public FrameworkTest
{
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        theTestApp.ForgetExitCode();
    }
    void TearDown() override
    {
        // The function set by a test may refer to that test's local variables and must not be
        // called after they are gone.
        theTestApp.m_initInstance = nullptr;
        theTestApp.ForgetExitCode();
        // The entry routine's own termination took the F1 filter away.
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        // The base class goes last, so its search for leftover windows and a WM_QUIT also covers
        // the steps above.
        FrameworkTest::TearDown();
    }
};

TEST_F(EntryRoutineTest, OnFalseRunsNoLoopAndDestroysTheMainWindowStillSet)
{
    PlainWindow wnd;
    theTestApp.m_initInstance = [&]
    {
        if (wnd.Create())
            theTestApp.m_pMainWnd = &wnd;
        return FALSE;
    };
    const int nResult = AfxWinMain(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""),
                                   SW_SHOW);

    EXPECT_EQ(0, nResult);
    // The object outlives its window, so its handle can still be checked here.
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(nullptr, AfxGetMainWnd());
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"app: InitApplication", "app: InitInstance",
                                  "main window: PostNcDestroy", "app: ExitInstance gives 0"}),
        Recorded());
    // Posted when the main window went.
    int nExitCode = -1;
    // Taking the message out also keeps the fixture from reporting it as left over. Starting from
    // -1 shows that the 0 really came from the message.
    EXPECT_TRUE(TakeQuitMessage(&nExitCode));
    EXPECT_EQ(0, nExitCode);
}

TEST_F(EntryRoutineTest, OnTrueRunsTheMessageLoopUntilWmQuit)
{
    // WM_QUIT is waiting before the loop starts, so Run ends without any window. Its 9 goes
    // through ExitInstance and comes back as the result of AfxWinMain.
    theTestApp.m_initInstance = []
    {
        ::PostQuitMessage(9);
        return TRUE;
    };
    const int nResult = AfxWinMain(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""),
                                   SW_SHOW);

    EXPECT_EQ(9, nResult);
    EXPECT_SEQUENCE((std::vector<std::string>{"app: InitApplication", "app: InitInstance",
                                              "app: Run", "app: ExitInstance gives 9"}),
                    Recorded());
    // The loop itself has taken the WM_QUIT out of the queue.
    EXPECT_FALSE(TakeQuitMessage());
}
}  // namespace
