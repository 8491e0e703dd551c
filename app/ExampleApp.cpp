#include "app/ExampleApp.h"

#include "app/ExampleHelp.h"
#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"
#include "ui/ExampleDlg.h"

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
        ::MessageBoxA(nullptr, "Application cannot initialize COM", "Duvantel example",
                      MB_ICONHAND);
        return FALSE;
    }

    AfxEnableControlContainer(nullptr);
    Enable3dControlsStatic();

    CExampleDlg dlg(nullptr);
    // Not left dangling: the framework clears it when the dialog's window is
    // destroyed, before DoModal returns.
    // cppcheck-suppress danglingLifetime
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The connection ends while COM is still up.
    dlg.Disconnect();

    // The runtime's one Shutdown call, after the last module reference is
    // gone; the runtime object is released before COM goes. A failure here
    // is silent: the program is ending anyway.
    {
        InterfaceHolder<IModuleRuntime> pRuntime;
        const HRESULT hr = ::CoCreateInstance(CLSID_ModuleRuntime, nullptr,
                                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                              IID_IModuleRuntime, pRuntime.PutVoid());
        if (SUCCEEDED(hr) && pRuntime)
            pRuntime->Shutdown();
    }

    ::CoUninitialize();
    // dlg goes here; its destructor finds nothing left to end.
    return FALSE;
}
