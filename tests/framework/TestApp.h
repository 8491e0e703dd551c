// The test program's application object, as a program's theApp: the
// framework routes the commands that no dialog handles to its map.
#pragma once

#include <afxwin.h>

class TestApp : public CWinApp
{
public:
    TestApp();

    // When set, the Help command goes on to the framework's standard Help
    // handler after it is recorded.
    bool m_bStandardHelp = false;

    void OnHelpCommand();
    void OnAppCommand();
    void OnAppHighCommand();

    DECLARE_MESSAGE_MAP()
};

extern TestApp theTestApp;
