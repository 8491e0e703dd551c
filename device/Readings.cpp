// Start/Stop, the four channel limits, and the polling of both channels.
#include "ui/ExampleDlg.h"

#include "device/ModuleProtocol.h"
#include "device/Temperature.h"
#include "resource.h"

#include <commctrl.h>

void CExampleDlg::OnStartStop()
{
    if (m_bSessionEnding)
        return;
    if (m_nTimer != 0)
    {
        KillTimer(m_nTimer);
        m_nTimer = 0;
        SetDlgItemText(IDC_START, "&Start");
        return;
    }
    if (!m_pModule)
    {
        MessageBox(kNoConnectionText, kMessageCaption, MB_OK);
        return;
    }
    const HRESULT hr = ReadLimits();
    if (hr == kSequenceAbandoned)
        return;
    if (FAILED(hr))
    {
        MessageBox(kNoDataText, kMessageCaption, MB_ICONERROR);
        return;
    }
    m_nTimer = static_cast<UINT>(
        SetTimer(ModuleProtocol::kPollTimerId, ModuleProtocol::kPollPeriodMs, nullptr));
    if (m_nTimer == 0)
    {
        MessageBox(kNoTimerText, kMessageCaption, MB_ICONERROR);
        return;
    }
    SetDlgItemText(IDC_START, "&Stop");
}

HRESULT CExampleDlg::ReadLimits()
{
    const SequenceRunning running(*this);
    const InterfaceHolder<IModule> pModule = m_pModule.Share();
    if (!pModule)
        return E_FAIL;
    const SequenceStart start = ConnectionAndPollingNow();
    VariantHolder var;  // for every call of the routine
    HRESULT hr = SelectScannedTarget(pModule, start, var);
    var.Clear();
    if (FAILED(hr))
        return hr;
    hr = ReadLimitValues(pModule, start, var);
    if (FAILED(hr))
        return hr;
    ShowLimits();
    return hr;
}

// Scans for the targets, selects the first one found and activates it.
HRESULT CExampleDlg::SelectScannedTarget(const InterfaceHolder<IModule>& pModule,
                                         const SequenceStart& start, VariantHolder& var)
{
    BYTE nFound = 0;  // written by the component, never read
    HRESULT hr = AfterCall(start, pModule->Scan(&nFound, ModuleProtocol::kScanKind, var.Put()));
    if (FAILED(hr))
        return hr;
    if (var->vt != VT_BSTR || ::SysStringByteLen(var->bstrVal) == 0)
        return E_UNEXPECTED;
    const BYTE nTarget = *reinterpret_cast<const BYTE*>(var->bstrVal);
    hr = AfterCall(start, pModule->SelectTarget(nTarget));
    if (FAILED(hr))
        return hr;
    return AfterCall(start, pModule->Activate());
}

// Lower then upper limit of Tobj1 (value numbers descending), then of Tamb
// (ascending). A failure keeps the limits read before it.
HRESULT CExampleDlg::ReadLimitValues(const InterfaceHolder<IModule>& pModule,
                                     const SequenceStart& start, VariantHolder& var)
{
    const struct
    {
        LONG nValue;
        float* pfLimit;
    } limits[] = {{ModuleProtocol::kTobj1LowerLimit, &m_fTobjMin},
                  {ModuleProtocol::kTobj1UpperLimit, &m_fTobjMax},
                  {ModuleProtocol::kTambLowerLimit, &m_fTambMin},
                  {ModuleProtocol::kTambUpperLimit, &m_fTambMax}};
    HRESULT hr = S_OK;
    for (const auto& limit : limits)
    {
        hr = AfterCall(start, pModule->GetConfigValue(limit.nValue, var.Put()));
        if (FAILED(hr))
            return hr;
        // The value is where VT_R4 keeps it; the type tag is not examined.
        *limit.pfLimit = var->fltVal;
    }
    return hr;
}

// The four labels, then both bars' ranges.
void CExampleDlg::ShowLimits()
{
    CString strLabel;
    strLabel.Format("%.0f", static_cast<double>(m_fTobjMin));
    SetDlgItemText(IDC_TOBJ1_MIN, strLabel);
    strLabel.Format("%.0f", UpperLimitPlusHalf(m_fTobjMax));
    SetDlgItemText(IDC_TOBJ1_MAX, strLabel);
    strLabel.Format("%.0f", static_cast<double>(m_fTambMin));
    SetDlgItemText(IDC_TAMB_MIN, strLabel);
    strLabel.Format("%.0f", UpperLimitPlusHalf(m_fTambMax));
    SetDlgItemText(IDC_TAMB_MAX, strLabel);

    const struct
    {
        int nBarId;
        float fLower;
        float fUpper;
    } bars[] = {{IDC_TOBJ1_BAR, m_fTobjMin, m_fTobjMax}, {IDC_TAMB_BAR, m_fTambMin, m_fTambMax}};
    for (const auto& bar : bars)
    {
        CWnd* pBar = GetDlgItem(bar.nBarId);
        if (pBar == nullptr || !::IsWindow(pBar->m_hWnd))
            continue;
        pBar->SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(TruncateToInt32(bar.fLower)),
                          static_cast<LPARAM>(TruncateToInt32(UpperLimitPlusHalf(bar.fUpper))));
    }
}

void CExampleDlg::OnTimer(UINT)
{
    if (m_bSessionEnding)
        return;
    const SequenceRunning running(*this);
    const InterfaceHolder<IModule> pModule = m_pModule.Share();
    if (!pModule)
        return;
    const SequenceStart start = ConnectionAndPollingNow();

    // Tobj1 first, then Tamb. The limits are looked up only for a channel
    // that is read, so nothing reads them before polling has started.
    static const struct
    {
        LONG nRegister;
        int nBarId;
        int nValueId;
        float CExampleDlg::*pfLower;
        float CExampleDlg::*pfUpper;
    } channels[] = {
        {ModuleProtocol::kTobj1Register, IDC_TOBJ1_BAR, IDC_TOBJ1_VALUE, &CExampleDlg::m_fTobjMin,
         &CExampleDlg::m_fTobjMax},
        {ModuleProtocol::kTambRegister, IDC_TAMB_BAR, IDC_TAMB_VALUE, &CExampleDlg::m_fTambMin,
         &CExampleDlg::m_fTambMax},
    };
    CString strValue;
    for (const auto& channel : channels)
    {
        CWnd* pBar = GetDlgItem(channel.nBarId);
        if (m_nTimer == 0 || pBar == nullptr || !::IsWindow(pBar->m_hWnd))
            continue;
        const HWND hBar = pBar->m_hWnd;
        USHORT nRaw = 0;
        const HRESULT hr = AfterCall(start, pModule->ReadRaw(channel.nRegister, &nRaw));
        if (hr == kSequenceAbandoned)
            return;
        if (!IsStillControl(hBar, channel.nBarId))
            continue;
        ShowReading(hBar, channel.nValueId, hr, nRaw, this->*channel.pfLower,
                    this->*channel.pfUpper, strValue);
    }
}

// Whether a control's handle, held across a component call, still names
// that control of this dialog: each of these is answered in the process,
// where looking the control up again would ask the window server.
bool CExampleDlg::IsStillControl(HWND hControl, int nID) const
{
    return ::IsWindow(hControl) && ::GetParent(hControl) == m_hWnd &&
           ::GetDlgCtrlID(hControl) == nID;
}

// One channel's reading, or "---" with the bar at the channel's own lower
// limit, which shows it empty.
void CExampleDlg::ShowReading(HWND hBar, int nValueId, HRESULT hrRead, USHORT nRaw, float fLower,
                              float fUpper, CString& strValue)
{
    const float fCelsius = RawToCelsius(nRaw);
    if (SUCCEEDED(hrRead) && IsWithinLimits(fCelsius, fLower, fUpper))
    {
        ::SendMessage(hBar, PBM_SETPOS, static_cast<WPARAM>(TruncateToInt32(fCelsius)), 0);
        strValue.Format("%.1f", static_cast<double>(fCelsius));
        SetDlgItemText(nValueId, strValue);
    }
    else
    {
        ::SendMessage(hBar, PBM_SETPOS, static_cast<WPARAM>(TruncateToInt32(fLower)), 0);
        SetDlgItemText(nValueId, "---");
    }
}
