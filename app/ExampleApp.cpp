#include "app/ExampleApp.h"

#include "app/ExampleHelp.h"
#include "app/ProgramExit.h"
#include "ui/ExampleDlg.h"
#include "ui/MessageTexts.h"

#include <objbase.h>

BEGIN_MESSAGE_MAP(CExampleApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CExampleApp::CExampleApp() : CWinApp(nullptr)
{
    SetHelpTopics(exampleHelpTopics);
}

CExampleApp theApp;

BOOL CExampleApp::InitInstance()
{
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    {
        ::MessageBoxA(nullptr, kComFailureText, kComFailureCaption, MB_ICONHAND);
        return FALSE;
    }

    AfxEnableControlContainer(nullptr);
    Enable3dControlsStatic();

    CExampleDlg dlg(nullptr);
    // Declared after the dialog, so that it goes first.
    CProgramExit programExit(dlg);
    dlg.SetProgramExit(&programExit);
    // Not left dangling: the framework clears it when the dialog's window is
    // destroyed, before DoModal returns.
    // cppcheck-suppress danglingLifetime
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // Nothing left to do when the session's end has run it already.
    programExit.Run();
    // dlg goes here; its destructor finds nothing left to end.
    return FALSE;
}
