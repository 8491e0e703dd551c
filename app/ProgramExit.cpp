#include "app/ProgramExit.h"

#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"
#include "ui/ExampleDlg.h"

#include <objbase.h>

void CProgramExit::Run()
{
    // Set first: a component call below may run the message loop, and
    // whatever it dispatches must find the exit under way.
    if (m_bHasRun)
        return;
    m_bHasRun = true;

    // The connection ends while COM is still up.
    m_dlg.Disconnect();
    ShutDownRuntime();
    ::CoUninitialize();
}

// The runtime's one Shutdown call, after the last module reference is gone;
// the runtime object is released before COM goes. A failure here is
// silent: the program is ending anyway.
void CProgramExit::ShutDownRuntime()
{
    InterfaceHolder<IModuleRuntime> pRuntime;
    const HRESULT hr = ::CoCreateInstance(CLSID_ModuleRuntime, nullptr,
                                          CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                          IID_IModuleRuntime, pRuntime.PutVoid());
    if (SUCCEEDED(hr) && pRuntime)
        pRuntime->Shutdown();
}
