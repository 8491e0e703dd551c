#include "TestApp.h"

#include "EventRecord.h"
#include "FrameworkTestResources.h"

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_HELP, &TestApp::OnHelpCommand)
    ON_COMMAND(ID_TEST_APP_COMMAND, &TestApp::OnAppCommand)
    ON_COMMAND(ID_TEST_APP_HIGH_COMMAND, &TestApp::OnAppHighCommand)
END_MESSAGE_MAP()

TestApp::TestApp() : CWinApp("Framework tests")
{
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
