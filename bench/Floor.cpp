// The floor of the benchmark: the least a program can do to show the main
// dialog and poll the device, in raw Win32 with no framework. It runs the
// same template, does at start-up what DuvantelExample does there (its
// icon, the About item of the system menu, the centring, a message filter
// hook for F1 on the thread), runs the same kind of modal loop (only input
// goes to the dialog manager, which runs the thread's message filters
// first), makes the same component calls in the same order as the
// program's ordinary path (Connect, Start's limits, a tick, the exit
// sequence, Disconnect), and per tick the same platform calls: two bar
// lookups, two PBM_SETPOS, two SetDlgItemText. Its dialog procedure has the
// program's exception barrier, so that it links the C++ runtime the program
// links. Failures are not reported: the benchmark runs it only against a
// device that answers.
#include "device/ModuleInterfaces.h"
#include "device/ModuleProtocol.h"
#include "resource.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>

namespace
{
IModule* module = nullptr;
float limits[4] = {};  // Tobj1 min and max, Tamb min and max
bool polling = false;
bool ended = false;
HHOOK helpKeyFilter = nullptr;

void Connect(HWND hDlg)
{
    IUnknown* pDevice = nullptr;
    IModuleIdentity* pIdentity = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_Module, nullptr,
                                  CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule,
                                  reinterpret_cast<void**>(&module))) ||
        FAILED(module->Open(ModuleProtocol::kOpenPort)) ||
        FAILED(module->Configure(ModuleProtocol::kConfigureSetting)) ||
        FAILED(module->GetDevice(&pDevice)) || pDevice == nullptr ||
        FAILED(pDevice->QueryInterface(IID_IModuleIdentity, reinterpret_cast<void**>(&pIdentity))))
    {
        if (pDevice != nullptr)
            pDevice->Release();
        return;
    }
    pDevice->Release();
    BSTR bstrName = nullptr;
    pIdentity->GetName(&bstrName);
    char szStatus[300];
    std::snprintf(szStatus, sizeof szStatus, "Connected to %ls", bstrName ? bstrName : L"");
    ::SysFreeString(bstrName);
    pIdentity->Release();
    ::SetDlgItemTextA(hDlg, IDC_STATUS, szStatus);
}

void SetLimitLabel(HWND hDlg, int nID, double value)
{
    char szText[32];
    std::snprintf(szText, sizeof szText, "%.0f", value);
    ::SetDlgItemTextA(hDlg, nID, szText);
}

// A bar's position and lower limit are signed: a value goes to int first, as
// the program does, then into WPARAM's bits (a negative float converted
// straight to an unsigned type is undefined).
WPARAM BarValue(float value)
{
    return static_cast<WPARAM>(static_cast<int>(value));
}

void StartPolling(HWND hDlg)
{
    VARIANT var;
    ::VariantInit(&var);
    BYTE nFound = 0;
    if (module == nullptr || FAILED(module->Scan(&nFound, ModuleProtocol::kScanKind, &var)) ||
        var.vt != VT_BSTR || ::SysStringByteLen(var.bstrVal) == 0)
    {
        ::VariantClear(&var);
        return;
    }
    const BYTE nTarget = *reinterpret_cast<const BYTE*>(var.bstrVal);
    ::VariantClear(&var);
    if (FAILED(module->SelectTarget(nTarget)) || FAILED(module->Activate()))
        return;
    const LONG values[4] = {ModuleProtocol::kTobj1LowerLimit, ModuleProtocol::kTobj1UpperLimit,
                            ModuleProtocol::kTambLowerLimit, ModuleProtocol::kTambUpperLimit};
    for (int i = 0; i < 4; ++i)
    {
        if (FAILED(module->GetConfigValue(values[i], &var)))
            return;
        limits[i] = var.fltVal;
        ::VariantClear(&var);
    }
    SetLimitLabel(hDlg, IDC_TOBJ1_MIN, limits[0]);
    SetLimitLabel(hDlg, IDC_TOBJ1_MAX, limits[1] + 0.5);
    SetLimitLabel(hDlg, IDC_TAMB_MIN, limits[2]);
    SetLimitLabel(hDlg, IDC_TAMB_MAX, limits[3] + 0.5);
    ::SendDlgItemMessageA(hDlg, IDC_TOBJ1_BAR, PBM_SETRANGE32, BarValue(limits[0]),
                          static_cast<LPARAM>(limits[1] + 0.5));
    ::SendDlgItemMessageA(hDlg, IDC_TAMB_BAR, PBM_SETRANGE32, BarValue(limits[2]),
                          static_cast<LPARAM>(limits[3] + 0.5));
    polling = ::SetTimer(hDlg, ModuleProtocol::kPollTimerId, ModuleProtocol::kPollPeriodMs,
                         nullptr) != 0;
    ::SetDlgItemTextA(hDlg, IDC_START, "&Stop");
}

void Tick(HWND hDlg)
{
    if (module == nullptr || !polling)
        return;
    static const struct
    {
        LONG nRegister;
        int nBar;
        int nValue;
        int nLower;
    } channels[] = {{ModuleProtocol::kTobj1Register, IDC_TOBJ1_BAR, IDC_TOBJ1_VALUE, 0},
                    {ModuleProtocol::kTambRegister, IDC_TAMB_BAR, IDC_TAMB_VALUE, 2}};
    for (const auto& channel : channels)
    {
        HWND hBar = ::GetDlgItem(hDlg, channel.nBar);
        USHORT nRaw = 0;
        const HRESULT hr = module->ReadRaw(channel.nRegister, &nRaw);
        const float fCelsius = static_cast<float>(nRaw * 0.02 - 273.15);
        const float fLower = limits[channel.nLower];
        if (SUCCEEDED(hr) && fCelsius >= fLower && fCelsius <= limits[channel.nLower + 1])
        {
            char szValue[32];
            std::snprintf(szValue, sizeof szValue, "%.1f", static_cast<double>(fCelsius));
            ::SendMessageA(hBar, PBM_SETPOS, BarValue(fCelsius), 0);
            ::SetDlgItemTextA(hDlg, channel.nValue, szValue);
        }
        else
        {
            ::SendMessageA(hBar, PBM_SETPOS, BarValue(fLower), 0);
            ::SetDlgItemTextA(hDlg, channel.nValue, "---");
        }
    }
}

void Disconnect(HWND hDlg)
{
    if (polling && hDlg != nullptr)
        ::KillTimer(hDlg, ModuleProtocol::kPollTimerId);
    polling = false;
    if (hDlg != nullptr)
    {
        ::SetDlgItemTextA(hDlg, IDC_STATUS, "Disconnected");
        ::SetDlgItemTextA(hDlg, IDC_START, "&Start");
    }
    if (module != nullptr)
    {
        module->Halt(ModuleProtocol::kHaltMode);
        module->Close(ModuleProtocol::kCloseHow);
        module->Release();
        module = nullptr;
    }
}

// What the program's dialog does when it is made: the About item, the
// icon, then the dialog centred on the work area.
void InitDialog(HWND hDlg)
{
    char szAbout[64];
    if (HMENU hSysMenu = ::GetSystemMenu(hDlg, FALSE);
        hSysMenu != nullptr &&
        ::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUTBOX, szAbout, sizeof szAbout) > 0)
    {
        ::AppendMenuA(hSysMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(hSysMenu, MF_STRING, IDM_ABOUTBOX, szAbout);
    }
    HICON hIcon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ::SendMessageA(hDlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));
    ::SendMessageA(hDlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));

    RECT rcWindow;
    ::GetWindowRect(hDlg, &rcWindow);
    MONITORINFO monitor = {sizeof(monitor), {}, {}, 0};
    ::GetMonitorInfoA(::MonitorFromWindow(hDlg, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& rcWork = monitor.rcWork;
    const int cx = rcWindow.right - rcWindow.left;
    const int cy = rcWindow.bottom - rcWindow.top;
    ::SetWindowPos(hDlg, nullptr, (rcWork.left + rcWork.right) / 2 - cx / 2,
                   (rcWork.top + rcWork.bottom) / 2 - cy / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR HandleMessage(HWND hDlg, UINT nMessage, WPARAM wParam)
{
    switch (nMessage)
    {
    case WM_INITDIALOG:
        InitDialog(hDlg);
        return TRUE;
    case WM_TIMER:
        Tick(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDC_CONNECT:
            Connect(hDlg);
            return TRUE;
        case IDC_DISCONNECT:
            Disconnect(hDlg);
            return TRUE;
        case IDC_START:
            StartPolling(hDlg);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            ended = true;
            ::PostMessageA(hDlg, WM_NULL, 0, 0);  // wakes the loop, as a send does not
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK FloorDialog(HWND hDlg, UINT nMessage, WPARAM wParam, LPARAM)
{
    try
    {
        return HandleMessage(hDlg, nMessage, wParam);
    }
    catch (...)
    {
        return FALSE;  // as the program's barrier: nothing unwinds into the system
    }
}

// The program's F1 filter: the key is taken from the dialog manager and the
// message boxes; the floor has no help to raise.
LRESULT CALLBACK HelpKeyFilterProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
    if ((nCode == MSGF_DIALOGBOX || nCode == MSGF_MESSAGEBOX) && pMsg->message == WM_KEYDOWN &&
        pMsg->wParam == VK_F1)
        return TRUE;
    return ::CallNextHookEx(helpKeyFilter, nCode, wParam, lParam);
}

bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The program's modal loop: only input goes to the dialog manager, Esc not
// at all (the program ends by Close alone).
void RunDialog(HINSTANCE hInstance)
{
    HWND hDlg = ::CreateDialogParamA(hInstance, MAKEINTRESOURCEA(IDD_EXAMPLE_DIALOG), nullptr,
                                     FloorDialog, 0);
    MSG msg;
    while (hDlg != nullptr && !ended && ::GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            continue;
        if (IsInputMessage(msg.message) && ::IsDialogMessageA(hDlg, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    if (hDlg != nullptr)
    {
        ::ShowWindow(hDlg, SW_HIDE);
        ::DestroyWindow(hDlg);
    }
}
}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    helpKeyFilter = ::SetWindowsHookExA(WH_MSGFILTER, HelpKeyFilterProc, nullptr,
                                        ::GetCurrentThreadId());
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    RunDialog(hInstance);
    Disconnect(nullptr);

    IModuleRuntime* pRuntime = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ModuleRuntime, nullptr,
                                     CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                     IID_IModuleRuntime, reinterpret_cast<void**>(&pRuntime))) &&
        pRuntime != nullptr)
    {
        pRuntime->Shutdown();
        pRuntime->Release();
    }
    ::CoUninitialize();
    ::UnhookWindowsHookEx(helpKeyFilter);
    return 0;
}
