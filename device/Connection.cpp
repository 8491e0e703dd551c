// The main dialog's connection to the device: Connect, Disconnect, and the
// teardown when the dialog object goes.
#include "ui/ExampleDlg.h"

#include "device/AnsiName.h"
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

    // Declared in this order so that the name is freed before the identity
    // reference is released.
    InterfaceHolder<IUnknown> pDevice;
    InterfaceHolder<IModuleIdentity> pIdentity;
    BstrHolder bstrName;

    // Each step only while every earlier one has succeeded.
    HRESULT hr = ::CoCreateInstance(CLSID_Module, nullptr,
                                    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule,
                                    m_pModule.PutVoid());
    if (SUCCEEDED(hr))
        hr = m_pModule->Open(0);
    if (SUCCEEDED(hr))
        hr = m_pModule->Configure(10000);
    if (SUCCEEDED(hr))
        hr = m_pModule->GetDevice(pDevice.Put());
    if (SUCCEEDED(hr))
    {
        if (!pDevice)
            hr = E_POINTER;  // succeeded without a device object
        else if (SUCCEEDED(hr = pDevice->QueryInterface(IID_IModuleIdentity, pIdentity.PutVoid())) &&
                 !pIdentity)
            hr = E_NOINTERFACE;
    }
    // The identity reference alone keeps the device object from here on.
    pDevice.Clear();

    if (FAILED(hr))
    {
        // A module object created before the failure stays held until the
        // next Disconnect, Connect or the dialog's end.
        MessageBox("Cannot connect to device", kMessageCaption, MB_ICONERROR);
        return;
    }

    pIdentity->GetName(bstrName.Put());  // a failure leaves the name as it is
    CString strStatus("Connected to ");
    AppendAnsiName(strStatus, bstrName.Get());
    SetDlgItemText(IDC_STATUS, strStatus);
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
    if (m_pModule)
    {
        m_pModule->Halt(0);
        if (m_pModule)
            m_pModule->Close(-1);
        m_pModule.Clear();
    }
}
