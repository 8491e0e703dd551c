// The main dialog's connection to the device: Connect, Disconnect, and the
// teardown when the dialog object goes.
#include "ui/ExampleDlg.h"

#include "device/AnsiName.h"
#include "device/ModuleProtocol.h"
#include "resource.h"

CExampleDlg::~CExampleDlg()
{
    Disconnect();
    TakeModule().Clear();
}

void CExampleDlg::OnConnect()
{
    if (m_bSessionEnding)
        return;
    // Shown once the sequence has let go of what it held, so that nothing
    // of the component is held while the box is open.
    const HRESULT hr = ConnectToDevice();
    if (FAILED(hr) && hr != kSequenceAbandoned)
        MessageBox(kCannotConnectText, kMessageCaption, MB_ICONERROR);
}

HRESULT CExampleDlg::ConnectToDevice()
{
    const SequenceRunning running(*this);
    if (m_pModule)
        Disconnect();
    if (m_pModule)
        return kSequenceAbandoned;  // connected by a click inside Disconnect's calls

    const SequenceStart beforeCreation = ConnectionNow();
    InterfaceHolder<IModule> pModule;
    HRESULT hr = AfterCall(beforeCreation,
                           ::CoCreateInstance(CLSID_Module, nullptr,
                                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                              IID_IModule, pModule.PutVoid()));
    if (hr == kSequenceAbandoned)
        return hr;
    if (SUCCEEDED(hr) && !pModule)
        hr = E_POINTER;  // succeeded without a module object

    // Declared after the module, so that the identity reference is
    // released before the sequence lets go of the module.
    InterfaceHolder<IModuleIdentity> pIdentity;
    if (SUCCEEDED(hr))
    {
        // Held from here on: a set-up that fails later leaves it held until
        // the next Disconnect, Connect or the dialog's end.
        HoldModule(pModule.Share());
        const SequenceStart connection = ConnectionNow();
        hr = OpenDevice(pModule, connection, pIdentity);
        if (SUCCEEDED(hr))
            hr = ShowDeviceName(pIdentity, connection);
    }
    return hr;
}

// Opens and configures the module, and asks it for the device and the
// device's identity. The device reference goes on the way out: the identity
// reference alone keeps the device object from then on.
HRESULT CExampleDlg::OpenDevice(const InterfaceHolder<IModule>& pModule, const SequenceStart& start,
                                InterfaceHolder<IModuleIdentity>& pIdentity)
{
    HRESULT hr = AfterCall(start, pModule->Open(ModuleProtocol::kOpenPort));
    if (FAILED(hr))
        return hr;
    hr = AfterCall(start, pModule->Configure(ModuleProtocol::kConfigureSetting));
    if (FAILED(hr))
        return hr;
    InterfaceHolder<IUnknown> pDevice;
    hr = AfterCall(start, pModule->GetDevice(pDevice.Put()));
    if (FAILED(hr))
        return hr;
    if (!pDevice)
        return E_POINTER;  // succeeded without a device object
    hr = AfterCall(start, pDevice->QueryInterface(IID_IModuleIdentity, pIdentity.PutVoid()));
    if (SUCCEEDED(hr) && !pIdentity)
        return E_NOINTERFACE;  // succeeded without the interface
    return hr;
}

// The name's result changes nothing: a failure leaves the name as it is.
HRESULT CExampleDlg::ShowDeviceName(const InterfaceHolder<IModuleIdentity>& pIdentity,
                                    const SequenceStart& start)
{
    BstrHolder bstrName;
    if (AfterCall(start, pIdentity->GetName(bstrName.Put())) == kSequenceAbandoned)
        return kSequenceAbandoned;
    CString strStatus("Connected to ");
    AppendAnsiName(strStatus, bstrName.Get());
    SetDlgItemText(IDC_STATUS, strStatus);
    return S_OK;
}

void CExampleDlg::OnDisconnect()
{
    Disconnect();
}

void CExampleDlg::Disconnect()
{
    const SequenceRunning running(*this);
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
    // Taken from the dialog before the calls, so that a Connect clicked
    // while they run keeps the module it makes.
    InterfaceHolder<IModule> pModule = TakeModule();
    if (pModule)
    {
        pModule->Halt(ModuleProtocol::kHaltMode);
        pModule->Close(ModuleProtocol::kCloseHow);
    }
}
