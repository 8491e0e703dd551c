// The main dialog's connection to the device: Connect, Disconnect, and the
// teardown when the dialog object goes.
#include "ui/ExampleDlg.h"

#include "device/AnsiName.h"
#include "device/ModuleProtocol.h"
#include "resource.h"

CExampleDlg::~CExampleDlg()
{
    Disconnect();
    m_pModule.Clear();
}

void CExampleDlg::OnConnect()
{
    if (m_pModule)
        Disconnect();
    // A Connect clicked while Disconnect's calls ran the message loop has
    // connected already.
    if (m_pModule)
        return;

    // Declared in this order so that the name is freed before the identity
    // reference is released.
    InterfaceHolder<IModule> pModule;
    InterfaceHolder<IModuleIdentity> pIdentity;
    BstrHolder bstrName;
    HRESULT hr = ::CoCreateInstance(CLSID_Module, nullptr,
                                    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule,
                                    pModule.PutVoid());
    if (SUCCEEDED(hr) && !pModule)
        hr = E_POINTER;  // succeeded without a module object
    if (m_pModule)
        return;  // connected by a click during the creation
    if (SUCCEEDED(hr))
    {
        // Held from here on: a set-up that fails later leaves it held until
        // the next Disconnect, Connect or the dialog's end.
        m_pModule = pModule.Share();
        hr = OpenDevice(pModule, pIdentity);
    }
    if (!StillHolds(pModule))
        return;
    if (FAILED(hr))
    {
        MessageBox("Cannot connect to device", kMessageCaption, MB_ICONERROR);
        return;
    }

    pIdentity->GetName(bstrName.Put());  // a failure leaves the name as it is
    if (!StillHolds(pModule))
        return;
    CString strStatus("Connected to ");
    AppendAnsiName(strStatus, bstrName.Get());
    SetDlgItemText(IDC_STATUS, strStatus);
}

// Opens and configures the module, and asks it for the device and the
// device's identity. The device reference goes on the way out: the identity
// reference alone keeps the device object from then on.
HRESULT CExampleDlg::OpenDevice(const InterfaceHolder<IModule>& pModule,
                                InterfaceHolder<IModuleIdentity>& pIdentity)
{
    HRESULT hr = pModule->Open(ModuleProtocol::kOpenPort);
    if (FAILED(hr) || !StillHolds(pModule))
        return hr;
    hr = pModule->Configure(ModuleProtocol::kConfigureSetting);
    if (FAILED(hr) || !StillHolds(pModule))
        return hr;
    InterfaceHolder<IUnknown> pDevice;
    hr = pModule->GetDevice(pDevice.Put());
    if (FAILED(hr) || !StillHolds(pModule))
        return hr;
    if (!pDevice)
        return E_POINTER;  // succeeded without a device object
    hr = pDevice->QueryInterface(IID_IModuleIdentity, pIdentity.PutVoid());
    if (SUCCEEDED(hr) && !pIdentity)
        return E_NOINTERFACE;  // succeeded without the interface
    return hr;
}

void CExampleDlg::OnDisconnect()
{
    Disconnect();
}

void CExampleDlg::Disconnect()
{
    const bool bWindow = m_hWnd != nullptr && ::IsWindow(m_hWnd);
    if (m_nTimer != 0)
    {
        if (bWindow)
            KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    if (bWindow)
    {
        SetDlgItemText(IDC_STATUS, "Disconnected");
        SetDlgItemText(IDC_START, "&Start");
    }
    // Taken out of m_pModule before the calls, so that a Connect clicked
    // while they run the message loop keeps the module it makes; this one
    // is still halted, closed and released.
    InterfaceHolder<IModule> pModule = std::move(m_pModule);
    if (pModule)
    {
        pModule->Halt(ModuleProtocol::kHaltMode);
        pModule->Close(ModuleProtocol::kCloseHow);
    }
}
