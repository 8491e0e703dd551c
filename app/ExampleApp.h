// The application object: COM, the main dialog, and the fixed shutdown.
#pragma once

#include <afxwin.h>

class CExampleApp : public CWinApp
{
public:
    CExampleApp();
    ~CExampleApp() override = default;

    // The program's whole working life. Always FALSE, so that the framework
    // runs no message loop of its own.
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CExampleApp theApp;
