// The test program's application object, as a program's theApp: the
// framework routes the commands that no dialog handles to its map, and its
// entry routine runs the virtual operations recorded here.
#pragma once

#include <afxwin.h>

#include <functional>

class TestApp : public CWinApp
{
public:
    TestApp();

    // When set, the Help command goes on to the framework's standard Help
    // handler after it is recorded.
    bool m_bStandardHelp = false;
    // What InitInstance does when the entry routine runs it.
    std::function<BOOL()> m_initInstance;

    void OnHelpCommand();
    void OnAppCommand();
    void OnAppHighCommand();

    BOOL InitApplication() override;
    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;
    void ForgetExitCode() { m_nExitCode = 0; }

    DECLARE_MESSAGE_MAP()
};

extern TestApp theTestApp;

// The help texts the test application hands to the framework.
extern const AFX_HELP_TOPIC testHelpTopics[];
