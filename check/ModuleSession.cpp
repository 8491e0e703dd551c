#include "ModuleSession.h"

#include <objbase.h>

#include <cstdio>
#include <string>

#include "SystemText.h"
#include "device/AnsiName.h"
#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"
#include "device/Temperature.h"

namespace
{
constexpr LONG kScanKind = 2;

struct LimitInfo
{
    LONG nValue;
    const char* pszChannel;
    bool bUpper;
};

// The order the program reads them in.
constexpr LimitInfo kLimits[] = {
    {2, "Tobj1", false}, {1, "Tobj1", true}, {20, "Tamb", false}, {21, "Tamb", true}};

struct ChannelInfo
{
    LONG nRegister;
    const char* pszName;
    int nLowerLimit;  // index into kLimits
    int nUpperLimit;
};

constexpr ChannelInfo kChannels[] = {{7, "Tobj1", 0, 1}, {6, "Tamb", 2, 3}};

// Waits while dispatching messages, as the program's modal loop does
// between ticks: the component's apartment lives on this thread.
void WaitDispatching(DWORD nMs)
{
    const DWORD nStart = ::GetTickCount();
    for (;;)
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        const DWORD nElapsed = ::GetTickCount() - nStart;
        if (nElapsed >= nMs)
            return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, nMs - nElapsed, QS_ALLINPUT);
    }
}

std::string Pointer(const void* p)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(p)));
    return text;
}

// "U+0044 U+0075 ...": code points, a surrogate pair as one.
std::string CodePoints(const wchar_t* pszText, size_t nLength)
{
    std::string text;
    for (size_t i = 0; i < nLength; ++i)
    {
        unsigned nCode = pszText[i];
        if (nCode >= 0xD800 && nCode < 0xDC00 && i + 1 < nLength && pszText[i + 1] >= 0xDC00 &&
            pszText[i + 1] < 0xE000)
        {
            nCode = 0x10000 + ((nCode - 0xD800) << 10) + (pszText[i + 1] - 0xDC00);
            ++i;
        }
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", text.empty() ? "" : " ", nCode);
        text += code;
    }
    return text;
}

const char* VariantTypeName(VARTYPE vt)
{
    switch (vt)
    {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R4: return "VT_R4";
    case VT_R8: return "VT_R8";
    case VT_BSTR: return "VT_BSTR";
    case VT_BOOL: return "VT_BOOL";
    case VT_UI1: return "VT_UI1";
    case VT_UI2: return "VT_UI2";
    case VT_UI4: return "VT_UI4";
    case VT_I1: return "VT_I1";
    case VT_INT: return "VT_INT";
    case VT_UINT: return "VT_UINT";
    default: return "VT_?";
    }
}

std::string VariantType(VARTYPE vt)
{
    return std::string(VariantTypeName(vt)) + " (" + std::to_string(vt) + ")";
}

std::string HexBytes(const BYTE* pBytes, size_t cb)
{
    std::string text;
    for (size_t i = 0; i < cb; ++i)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", pBytes[i]);
        text += hex;
    }
    return text;
}

// A text for a line of its own: control characters (an embedded NUL
// above all) as \uXXXX.
std::string Printable(const std::string& utf8)
{
    std::string text;
    for (unsigned char c : utf8)
    {
        if (c < 0x20 || c == 0x7F)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            text += escape;
        }
        else
        {
            text += static_cast<char>(c);
        }
    }
    return text;
}

const VARIANT& Held(const VariantHolder& var)
{
    return *var.operator->();
}

// The program's own number texts.
std::string Formatted(const char* pszFormat, double value)
{
    CString strText;
    strText.Format(pszFormat, value);
    return static_cast<LPCSTR>(strText);
}

class ModuleSession
{
public:
    ModuleSession(const CheckOptions& options, Report& report, Recording* pRecording)
        : m_options(options), m_report(report), m_pRecording(pRecording)
    {
    }

    void Run();

private:
    Step Call(Stage stage, std::string call, HRESULT hr) const
    {
        Step step;
        step.stage = stage;
        step.call = std::move(call);
        step.SetResult(hr);
        if (FAILED(hr))
            step.problem = "the call failed";
        return step;
    }
    void RecordFailure(const char* pszOperation, bool bHasArgument, LONG nArgument, HRESULT hr)
    {
        if (m_pRecording != nullptr && FAILED(hr))
            m_pRecording->Failure(pszOperation, bHasArgument, nArgument, hr);
    }
    DWORD Elapsed() const { return ::GetTickCount() - m_nStartTick; }

    bool Connect();
    bool ReadLimits();
    bool ReadValues();
    void Disconnect();
    void ShutdownRuntime();
    // A final Release and the count it gave.
    void AddRelease(Stage stage, const char* pszWhat, ULONG nCount, bool bFinal);

    const CheckOptions& m_options;
    Report& m_report;
    Recording* m_pRecording;
    InterfaceHolder<IModule> m_pModule;
    float m_fLimits[4] = {};
    DWORD m_nStartTick = 0;
};

void ModuleSession::AddRelease(Stage stage, const char* pszWhat, ULONG nCount, bool bFinal)
{
    Step step;
    step.stage = stage;
    step.call = std::string("Release(") + pszWhat + ")";
    step.delivered = "returns " + std::to_string(nCount);
    step.Value("count", JsonInteger(nCount));
    if (bFinal && nCount != 0)
    {
        step.problem = "a reference is left after the last release: a leak in the component";
        step.consequence = "the program goes on, but the component keeps the object alive";
    }
    m_report.Add(std::move(step));
}

bool ModuleSession::Connect()
{
    // Declared in the program's order, so that the name is freed before the
    // identity reference is released.
    InterfaceHolder<IUnknown> pDevice;
    InterfaceHolder<IModuleIdentity> pIdentity;
    BstrHolder bstrName;

    m_nStartTick = ::GetTickCount();
    HRESULT hr = ::CoCreateInstance(CLSID_Module, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                    IID_IModule, m_pModule.PutVoid());
    {
        Step step = Call(Stage::Connection,
                         "CoCreateInstance(CLSID_Module, NULL, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, "
                         "IID_IModule)",
                         hr);
        step.delivered = m_pModule ? "IModule " + Pointer(m_pModule.Get()) : "no object";
        step.Value("object", JsonBool(static_cast<bool>(m_pModule)));
        if (SUCCEEDED(hr) && !m_pModule)
        {
            step.problem = "succeeded without an object";
            hr = E_POINTER;
        }
        RecordFailure("CreateModule", false, 0, step.hr);
        m_report.Add(std::move(step));
    }
    // As the program: a failed creation holds nothing, whatever it handed out.
    if (FAILED(hr) && m_pModule)
        AddRelease(Stage::Connection, "object of the failed creation", m_pModule.Clear(), true);
    if (SUCCEEDED(hr))
    {
        hr = m_pModule->Open(0);
        m_report.Add(Call(Stage::Connection, "Open(0)", hr));
        RecordFailure("Open", true, 0, hr);
    }
    if (SUCCEEDED(hr))
    {
        hr = m_pModule->Configure(10000);
        m_report.Add(Call(Stage::Connection, "Configure(10000)", hr));
        RecordFailure("Configure", true, 10000, hr);
    }
    if (SUCCEEDED(hr))
    {
        hr = m_pModule->GetDevice(pDevice.Put());
        Step step = Call(Stage::Connection, "GetDevice(&device)", hr);
        step.delivered = pDevice ? "IUnknown " + Pointer(pDevice.Get()) : "no object";
        step.Value("object", JsonBool(static_cast<bool>(pDevice)));
        if (SUCCEEDED(hr) && !pDevice)
        {
            step.problem = "succeeded without a device object";
            hr = E_POINTER;
        }
        RecordFailure("GetDevice", false, 0, step.hr);
        m_report.Add(std::move(step));
    }
    if (SUCCEEDED(hr))
    {
        hr = pDevice->QueryInterface(IID_IModuleIdentity, pIdentity.PutVoid());
        Step step = Call(Stage::Connection, "QueryInterface(IID_IModuleIdentity)", hr);
        step.delivered = pIdentity ? "IModuleIdentity " + Pointer(pIdentity.Get()) : "no object";
        step.Value("object", JsonBool(static_cast<bool>(pIdentity)));
        if (FAILED(hr))
            step.problem = "the device object has no IModuleIdentity";
        else if (!pIdentity)
        {
            step.problem = "succeeded without an object";
            hr = E_NOINTERFACE;
        }
        m_report.Add(std::move(step));
    }
    // The identity reference alone keeps the device object from here on.
    if (pDevice)
        AddRelease(Stage::Connection, "device reference", pDevice.Clear(), false);
    if (FAILED(hr))
        return false;

    hr = pIdentity->GetName(bstrName.Put());
    {
        Step step = Call(Stage::Connection, "GetName(&name)", hr);
        CString strStatus("Connected to ");
        AppendAnsiName(strStatus, bstrName.Get());
        const BSTR bstr = bstrName.Get();
        const size_t nLength = bstr ? ::SysStringLen(bstr) : 0;
        if (bstr == nullptr)
            step.delivered = "no name";
        else
            step.delivered = "\"" + Printable(Utf8(bstr, nLength)) + "\" = [" + CodePoints(bstr, nLength) + "]";
        step.delivered += "; the status line shows \"" + Printable(Utf8FromAnsi(strStatus)) + "\"";
        step.Value("name", bstr ? JsonString(Utf8(bstr, nLength)) : "null");
        step.Value("codePoints", JsonString(bstr ? CodePoints(bstr, nLength) : ""));
        step.Value("statusLine", JsonString(Utf8FromAnsi(strStatus)));
        if (SUCCEEDED(hr) && bstr == nullptr)
            step.problem = "succeeded without a name";
        if (FAILED(hr))
            step.problem = "the call failed";
        step.consequence = "the program connects, and its status line shows \"" + Printable(Utf8FromAnsi(strStatus)) + "\"";
        if (SUCCEEDED(hr))
        {
            if (m_pRecording != nullptr)
                m_pRecording->Name(bstr);
        }
        else
        {
            RecordFailure("GetName", false, 0, hr);
        }
        m_report.Add(std::move(step));
    }
    bstrName.Clear();
    AddRelease(Stage::Connection, "identity reference", pIdentity.Clear(), true);
    return true;
}

bool ModuleSession::ReadLimits()
{
    VariantHolder var;
    BYTE nFound = 0;  // written by the component, never read by the program
    HRESULT hr = m_pModule->Scan(&nFound, kScanKind, var.Put());
    {
        Step step = Call(Stage::Limits, "Scan(&found, 2, &targets)", hr);
        const VARIANT& v = Held(var);
        step.delivered = "found " + std::to_string(nFound) + ", " + VariantType(v.vt);
        step.Value("found", JsonInteger(nFound));
        step.Value("vt", JsonInteger(v.vt));
        if (v.vt == VT_BSTR)
        {
            const UINT cb = v.bstrVal ? ::SysStringByteLen(v.bstrVal) : 0;
            const std::string bytes = HexBytes(reinterpret_cast<const BYTE*>(v.bstrVal), cb);
            step.delivered += v.bstrVal ? ", " + std::to_string(cb) + " byte" + (cb == 1 ? "" : "s") +
                                              (cb > 0 ? ": " + bytes : std::string())
                                        : ", a null string";
            step.Value("bytes", JsonString(bytes));
        }
        else if (v.vt != VT_EMPTY)
        {
            const BYTE* pData = reinterpret_cast<const BYTE*>(&v) + offsetof(VARIANT, bVal);
            step.delivered += ", data " + HexBytes(pData, 8);
        }
        if (SUCCEEDED(hr))
        {
            if (m_pRecording != nullptr)
                m_pRecording->Scan(v);
            if (v.vt == VT_BSTR && ::SysStringByteLen(v.bstrVal) > 0)
            {
                step.delivered += "; the program selects target 0x" +
                                  HexBytes(reinterpret_cast<const BYTE*>(v.bstrVal), 1);
            }
            else
            {
                step.problem = "not a VT_BSTR with at least one byte (the program makes this E_UNEXPECTED)";
                hr = E_UNEXPECTED;
            }
        }
        RecordFailure("Scan", true, kScanKind, step.hr);
        m_report.Add(std::move(step));
    }
    if (SUCCEEDED(hr))
    {
        const BYTE nTarget = *reinterpret_cast<const BYTE*>(var->bstrVal);
        hr = m_pModule->SelectTarget(nTarget);
        char call[32];
        std::snprintf(call, sizeof call, "SelectTarget(0x%02X)", nTarget);
        m_report.Add(Call(Stage::Limits, call, hr));
        RecordFailure("SelectTarget", true, nTarget, hr);
    }
    if (SUCCEEDED(hr))
    {
        hr = m_pModule->Activate();
        m_report.Add(Call(Stage::Limits, "Activate()", hr));
        RecordFailure("Activate", false, 0, hr);
    }
    var.Clear();
    if (FAILED(hr))
        return false;

    for (int i = 0; i < 4; ++i)
    {
        const LimitInfo& limit = kLimits[i];
        hr = m_pModule->GetConfigValue(limit.nValue, var.Put());
        Step step = Call(Stage::Limits, "GetConfigValue(" + std::to_string(limit.nValue) + ", &value)", hr);
        if (FAILED(hr))
        {
            RecordFailure("GetConfigValue", true, limit.nValue, hr);
            m_report.Add(std::move(step));
            return false;
        }
        // The program takes the first four data bytes, where VT_R4 keeps
        // its value, whatever the type.
        const VARIANT& v = Held(var);
        const float fLimit = v.fltVal;
        m_fLimits[i] = fLimit;
        const double bound = limit.bUpper ? UpperLimitPlusHalf(fLimit) : static_cast<double>(fLimit);
        const std::string label = Formatted("%.0f", bound);
        const std::int32_t nBarEnd = TruncateToInt32(bound);
        step.delivered = VariantType(v.vt) + " " + FloatText(fLimit) + ": " + limit.pszChannel +
                         (limit.bUpper ? " upper" : " lower") + " limit; label \"" + label + "\", bar " +
                         (limit.bUpper ? "high" : "low") + " end " + std::to_string(nBarEnd);
        step.Value("vt", JsonInteger(v.vt));
        step.Value("value", JsonNumber(fLimit));
        step.Value("valueText", JsonString(FloatText(fLimit)));
        step.Value("label", JsonString(label));
        step.Value("barEnd", JsonInteger(nBarEnd));
        if (v.vt == VT_EMPTY)
            step.problem = "succeeded without a value";
        else if (v.vt != VT_R4)
            step.problem = "not VT_R4; the program reads its first four data bytes as a float";
        if (m_pRecording != nullptr)
            m_pRecording->Limit(limit.nValue, fLimit);
        m_report.Add(std::move(step));
        var.Clear();
    }
    return true;
}

bool ModuleSession::ReadValues()
{
    bool bAllShown = true;
    for (unsigned nTick = 1; nTick <= m_options.nReads; ++nTick)
    {
        WaitDispatching(m_options.nIntervalMs);
        for (const ChannelInfo& channel : kChannels)
        {
            USHORT nRaw = 0;
            const HRESULT hr = m_pModule->ReadRaw(channel.nRegister, &nRaw);
            const DWORD nMs = Elapsed();
            const float fCelsius = RawToCelsius(nRaw);
            const float fLower = m_fLimits[channel.nLowerLimit];
            const float fUpper = m_fLimits[channel.nUpperLimit];
            const bool bWithin = IsWithinLimits(fCelsius, fLower, fUpper);
            Step step = Call(Stage::Readings,
                             "ReadRaw(" + std::to_string(channel.nRegister) + ", &raw) tick " + std::to_string(nTick),
                             hr);
            std::string shown;
            std::int32_t nBar = 0;
            if (SUCCEEDED(hr) && bWithin)
            {
                shown = Formatted("%.1f", static_cast<double>(fCelsius));
                nBar = TruncateToInt32(fCelsius);
            }
            else
            {
                shown = "---";
                nBar = TruncateToInt32(fLower);
            }
            if (SUCCEEDED(hr))
            {
                step.delivered = "raw " + std::to_string(nRaw) + " = " + FloatText(fCelsius) + " C";
                if (!bWithin)
                {
                    step.delivered += ", outside " + FloatText(fLower) + ".." + FloatText(fUpper);
                    step.problem = "the reading is outside the channel's limits";
                }
                step.delivered += "; ";
                step.Value("raw", JsonInteger(nRaw));
                step.Value("celsius", JsonNumber(fCelsius));
            }
            step.delivered += std::string(channel.pszName) + " shows \"" + shown + "\", bar at " + std::to_string(nBar);
            step.Value("ms", JsonInteger(nMs));
            step.Value("shown", JsonString(shown));
            step.Value("bar", JsonInteger(nBar));
            if (step.Failed())
                bAllShown = false;
            if (m_pRecording != nullptr)
                m_pRecording->Reading(nMs, channel.nRegister, hr, nRaw);
            m_report.Add(std::move(step));
        }
    }
    return bAllShown;
}

void ModuleSession::Disconnect()
{
    if (!m_pModule)
        return;
    HRESULT hr = m_pModule->Halt(0);
    m_report.Add(Call(Stage::Shutdown, "Halt(0)", hr));
    RecordFailure("Halt", true, 0, hr);
    if (m_pModule)
    {
        hr = m_pModule->Close(-1);
        m_report.Add(Call(Stage::Shutdown, "Close(-1)", hr));
        RecordFailure("Close", true, -1, hr);
    }
    AddRelease(Stage::Shutdown, "module", m_pModule.Clear(), true);
}

void ModuleSession::ShutdownRuntime()
{
    InterfaceHolder<IModuleRuntime> pRuntime;
    HRESULT hr = ::CoCreateInstance(CLSID_ModuleRuntime, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                    IID_IModuleRuntime, pRuntime.PutVoid());
    {
        Step step = Call(Stage::Shutdown,
                         "CoCreateInstance(CLSID_ModuleRuntime, NULL, CLSCTX_INPROC_SERVER | "
                         "CLSCTX_INPROC_HANDLER, IID_IModuleRuntime)",
                         hr);
        step.delivered = pRuntime ? "IModuleRuntime " + Pointer(pRuntime.Get()) : "no object";
        step.Value("object", JsonBool(static_cast<bool>(pRuntime)));
        if (FAILED(hr))
            step.problem = "the runtime object cannot be made, so the program's exit skips Shutdown";
        else if (!pRuntime)
            step.problem = "succeeded without an object, so the program's exit skips Shutdown";
        RecordFailure("CreateRuntime", false, 0, hr);
        m_report.Add(std::move(step));
    }
    if (FAILED(hr) || !pRuntime)
        return;
    hr = pRuntime->Shutdown();
    m_report.Add(Call(Stage::Shutdown, "Shutdown()", hr));
    RecordFailure("Shutdown", false, 0, hr);
    AddRelease(Stage::Shutdown, "runtime", pRuntime.Clear(), true);
}

void ModuleSession::Run()
{
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        Step step = Call(Stage::Connection, "CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)", hr);
        if (FAILED(hr))
        {
            step.problem = "COM cannot be initialised on this thread";
            step.consequence = "the program shows \"Application cannot initialize COM\"";
        }
        m_report.Add(std::move(step));
    }
    if (FAILED(hr))
    {
        m_report.NotRun(Stage::Connection, "COM is not initialised");
        return;
    }

    if (!Connect())
    {
        m_report.NotRun(Stage::Limits, "the program stops at \"Cannot connect to device\"");
        m_report.NotRun(Stage::Readings, "the program stops at \"Cannot connect to device\"");
    }
    else if (!ReadLimits())
    {
        m_report.NotRun(Stage::Readings, "the program stops at \"Unable to get data from the module\"");
    }
    else
    {
        ReadValues();
    }
    // As the program at its exit: the connection ends, then the runtime's
    // one Shutdown, while COM is still up.
    Disconnect();
    ShutdownRuntime();
    ::CoUninitialize();
}
}  // namespace

void RunModuleSession(const CheckOptions& options, Report& report, Recording* pRecording)
{
    ModuleSession session(options, report, pRecording);
    session.Run();
}
