/*
 * Records each command and each start, run and exit call that reaches the application object, then
 * passes the start, run and exit calls on to CWinApp or the test's own function, so that tests can
 * compare the order.
 */
#include "TestApp.h"

#include "CallLog.h"
#include "FrameworkTestResources.h"

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_HELP, &TestApp::OnHelpCommand)
    ON_COMMAND(ID_TEST_APP_COMMAND, &TestApp::OnAppCommand)
    ON_COMMAND(ID_TEST_APP_HIGH_COMMAND, &TestApp::OnAppHighCommand)
END_MESSAGE_MAP()

// No name of its own, as a program's: the framework takes the executable's.
TestApp::TestApp() : CWinApp(nullptr)
{
    SetHelpTopics(testHelpTopics);
}

TestApp theTestApp;

void TestApp::OnHelpCommand()
{
    Record("app: ID_HELP");
    if (m_bStandardHelp)
        OnHelp();
}

void TestApp::OnAppCommand()
{
    Record("app: ID_TEST_APP_COMMAND");
}

void TestApp::OnAppHighCommand()
{
    Record("app: ID_TEST_APP_HIGH_COMMAND");
}

BOOL TestApp::InitApplication()
{
    Record("app: InitApplication");
    return CWinApp::InitApplication();
}

BOOL TestApp::InitInstance()
{
    Record("app: InitInstance");
    // Calling an empty std::function would throw, so without one the answer is FALSE.
    return m_initInstance ? m_initInstance() : FALSE;
}

int TestApp::Run()
{
    Record("app: Run");
    return CWinApp::Run();
}

int TestApp::ExitInstance()
{
    // The base runs first because its result is part of the record.
    const int nExitCode = CWinApp::ExitInstance();
    Record("app: ExitInstance gives " + std::to_string(nExitCode));
    return nExitCode;
}
