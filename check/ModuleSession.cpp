/*
 * Makes the program's calls on the component from one thread and turns their results into report
 * steps, and into recording entries when a recording is given. Run initialises COM and goes
 * through Connect, ReadLimits and ReadValues; a false from either of the first two skips the
 * stages after it, but Disconnect and ShutdownRuntime still run before COM is closed. Calls that
 * return an HRESULT go through Timed, which leaves the duration in m_nLastCallMs for the AddTimed
 * that follows, so the two must stay paired. The limits that ReadLimit stores in m_fLimits are the
 * ones ReadChannel later hands to its reading steps.
 */
#include "ModuleSession.h"

#include <objbase.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "CallClock.h"
#include "CallSteps.h"
#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"
#include "device/ModuleProtocol.h"

namespace
{
using namespace ModuleProtocol;

// The position in this table matters: ReadLimit stores entry i in m_fLimits[i], and kChannels
// refers to its limits by the same positions. A new or moved entry needs matching changes in
// kChannels and in the size of m_fLimits.
constexpr LimitInfo kLimits[] = {{kTobj1LowerLimit, "Tobj1", false},
                                 {kTobj1UpperLimit, "Tobj1", true},
                                 {kTambLowerLimit, "Tamb", false},
                                 {kTambUpperLimit, "Tamb", true}};

// The last two numbers index kLimits, lower limit first: Tobj1 is shown between m_fLimits[0] and
// m_fLimits[1], Tamb between m_fLimits[2] and m_fLimits[3].
constexpr ChannelInfo kChannels[] = {{kTobj1Register, "Tobj1", 0, 1},
                                     {kTambRegister, "Tamb", 2, 3}};

// Report text only, typed by hand: a change of the flags or the interface in the real
// CoCreateInstance calls below has to be repeated here and in kCreateRuntimeCall.
constexpr char kCreateModuleCall[] =
    "CoCreateInstance(CLSID_Module, NULL, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule)";
constexpr char kCreateRuntimeCall[] =
    "CoCreateInstance(CLSID_ModuleRuntime, NULL, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModuleRuntime)";

// Waits while dispatching messages, as the program's modal loop does
// between ticks: the component's apartment lives on this thread.
void WaitDispatching(DWORD nMs)
{
    const DWORD nStart = ::GetTickCount();
    for (;;)
    {
        MSG msg;
        // The queue is emptied before each wait, because MsgWaitForMultipleObjects wakes for new
        // input and not for messages an earlier peek has already seen. It also means that an
        // interval of 0 still dispatches what is pending once before returning.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // Unsigned subtraction stays right when the tick counter wraps. Messages can end a wait
        // early, so the next one gets only the rest: with nMs 1000 and 400 ms gone, the timeout is
        // 600.
        const DWORD nElapsed = ::GetTickCount() - nStart;
        if (nElapsed >= nMs)
            return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, nMs - nElapsed, QS_ALLINPUT);
    }
}

// Each step of the program's sequence returns whether the program goes on
// after it; the call is made first, then its step is added to the report
// and, when it failed, to the recording.
class ModuleSession
{
public:
    ModuleSession(const CheckOptions& options, Report& report, Recording* pRecording)
        : m_options(options), m_report(report), m_pRecording(pRecording)
    {
    }

    void Run();

private:
    // A call that delivers nothing but its result, by the recording's
    // operation name, with or without its integer argument.
    bool AddCall(Stage stage, const char* pszOperation, HRESULT hr);
    bool AddCall(Stage stage, const char* pszOperation, LONG nArgument, HRESULT hr);
    // bHasArgument keeps a call without an argument apart from one whose argument is 0, since both
    // arrive with nArgument 0. Does nothing for a success or without a recording, so callers need
    // not test first.
    void RecordFailure(const char* pszOperation, bool bHasArgument, LONG nArgument, HRESULT hr);
    // Makes the call, noting how long it took for the step made of it.
    template <class Call>
    HRESULT Timed(Call call)
    {
        // The clock covers the call alone; making the step and writing the recording come after
        // Ms() and are not counted.
        const CallClock clock;
        const HRESULT hr = call();
        m_nLastCallMs = clock.Ms();
        return hr;
    }
    // A step of the call made last, with its duration.
    void AddTimed(Step step)
    {
        // Holds the duration of whatever Timed ran last, so no other Timed call may come between a
        // call and its step.
        step.SetDuration(m_nLastCallMs);
        m_report.Add(std::move(step));
    }
    // The unsigned difference survives a wrap of the counter: a start of 0xFFFFFFF0 and a present
    // value of 0x00000010 give 32 ms.
    DWORD Elapsed() const { return ::GetTickCount() - m_nStartTick; }

    bool Connect();
    bool CreateModule();
    bool OpenIdentity(InterfaceHolder<IModuleIdentity>& pIdentity);
    bool QueryIdentity(const InterfaceHolder<IUnknown>& pDevice,
                       InterfaceHolder<IModuleIdentity>& pIdentity);
    void ReadName(const InterfaceHolder<IModuleIdentity>& pIdentity);

    bool ReadLimits();
    bool ScanTarget(VariantHolder& targets);
    bool ReadLimit(size_t nIndex);

    bool ReadValues();
    bool ReadChannel(unsigned nTick, const ChannelInfo& channel);

    void Disconnect();
    void ShutdownRuntime();

    const CheckOptions& m_options;
    Report& m_report;
    Recording* m_pRecording;
    // Disconnect empties this before Run calls CoUninitialize. Left to the destructor, the last
    // Release would come after COM is down.
    InterfaceHolder<IModule> m_pModule;
    // Filled by ReadLimit in the order of kLimits. Run starts the readings only when all four
    // calls have succeeded, so ReadChannel does not see the initial zeros as limits.
    float m_fLimits[4] = {};
    DWORD m_nStartTick = 0;
    DWORD m_nLastCallMs = 0;
};

bool ModuleSession::AddCall(Stage stage, const char* pszOperation, HRESULT hr)
{
    AddTimed(CallStep(stage, std::string(pszOperation) + "()", hr));
    RecordFailure(pszOperation, false, 0, hr);
    return SUCCEEDED(hr);
}

bool ModuleSession::AddCall(Stage stage, const char* pszOperation, LONG nArgument, HRESULT hr)
{
    AddTimed(CallStep(stage, CallText(pszOperation, nArgument), hr));
    RecordFailure(pszOperation, true, nArgument, hr);
    return SUCCEEDED(hr);
}

void ModuleSession::RecordFailure(const char* pszOperation, bool bHasArgument, LONG nArgument,
                                  HRESULT hr)
{
    if (m_pRecording != nullptr && FAILED(hr))
        m_pRecording->Failure(pszOperation, bHasArgument, nArgument, hr);
}

bool ModuleSession::Connect()
{
    // Taken before the creation call, so the times of the readings include the time it took to
    // create the module.
    m_nStartTick = ::GetTickCount();
    if (!CreateModule())
        return false;
    // Timed is an argument here, so the component is called before AddCall's body starts and
    // m_nLastCallMs already belongs to this call when AddCall makes the step.
    if (!AddCall(Stage::Connection, "Open", kOpenPort,
                 Timed([&] { return m_pModule->Open(kOpenPort); })))
        return false;
    if (!AddCall(Stage::Connection, "Configure", kConfigureSetting,
                 Timed([&] { return m_pModule->Configure(kConfigureSetting); })))
        return false;
    InterfaceHolder<IModuleIdentity> pIdentity;
    if (!OpenIdentity(pIdentity))
        return false;
    ReadName(pIdentity);
    // Released explicitly, not by leaving the scope, because the count that comes back is what the
    // step reports. It is marked final: a count above 0 is a leak.
    m_report.Add(ReleaseStep(Stage::Connection, "identity reference", pIdentity.Clear(), true));
    return true;
}

bool ModuleSession::CreateModule()
{
    const HRESULT hr = Timed(
        [&]
        {
            return ::CoCreateInstance(CLSID_Module, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IModule,
                                      m_pModule.PutVoid());
        });
    // Made before the Clear further down, so that the step shows the address the call handed out
    // even when the creation failed.
    Step step = ObjectStep(Stage::Connection, kCreateModuleCall, hr, "IModule", m_pModule.Get());
    step.subject = "the DLL registered for CLSID_Module";
    if (SUCCEEDED(hr) && !m_pModule)
        step.problem = "succeeded without an object";
    AddTimed(std::move(step));
    RecordFailure("CreateModule", false, 0, hr);
    // As the program: a failed creation holds nothing, whatever it handed out.
    if (FAILED(hr) && m_pModule)
        m_report.Add(ReleaseStep(Stage::Connection, "object of the failed creation",
                                 m_pModule.Clear(), true));
    // A success code alone is not enough, as the next step calls through the pointer. A success
    // without an object is a failed step in the report but leaves no entry in the recording, which
    // takes failed HRESULTs only.
    return SUCCEEDED(hr) && m_pModule;
}

// The device object, asked for its identity; the identity reference alone
// keeps the device object from then on.
bool ModuleSession::OpenIdentity(InterfaceHolder<IModuleIdentity>& pIdentity)
{
    InterfaceHolder<IUnknown> pDevice;
    const HRESULT hr = Timed([&] { return m_pModule->GetDevice(pDevice.Put()); });
    Step step = ObjectStep(Stage::Connection, "GetDevice(&device)", hr, "IUnknown", pDevice.Get());
    if (SUCCEEDED(hr) && !pDevice)
        step.problem = "succeeded without a device object";
    AddTimed(std::move(step));
    RecordFailure("GetDevice", false, 0, hr);
    const bool bIdentity = SUCCEEDED(hr) && pDevice && QueryIdentity(pDevice, pIdentity);
    // Not marked final: when the query succeeded, the identity reference still holds the object,
    // so a count above 0 is expected here. It is released on the failure path too.
    if (pDevice)
        m_report.Add(ReleaseStep(Stage::Connection, "device reference", pDevice.Clear(), false));
    return bIdentity;
}

bool ModuleSession::QueryIdentity(const InterfaceHolder<IUnknown>& pDevice,
                                  InterfaceHolder<IModuleIdentity>& pIdentity)
{
    const HRESULT hr = Timed(
        [&] { return pDevice->QueryInterface(IID_IModuleIdentity, pIdentity.PutVoid()); });
    Step step = ObjectStep(Stage::Connection, "QueryInterface(IID_IModuleIdentity)", hr,
                           "IModuleIdentity", pIdentity.Get());
    if (FAILED(hr))
        step.problem = "the device object has no IModuleIdentity";
    else if (!pIdentity)
        step.problem = "succeeded without an object";
    AddTimed(std::move(step));
    return SUCCEEDED(hr) && pIdentity;
}

// Whatever GetName gives, the program connects; the name is freed before
// the identity reference is released.
void ModuleSession::ReadName(const InterfaceHolder<IModuleIdentity>& pIdentity)
{
    BstrHolder bstrName;
    const HRESULT hr = Timed([&] { return pIdentity->GetName(bstrName.Put()); });
    AddTimed(NameStep(hr, bstrName.Get()));
    RecordFailure("GetName", false, 0, hr);
    if (SUCCEEDED(hr) && m_pRecording != nullptr)
        m_pRecording->Name(bstrName.Get());
}

bool ModuleSession::ReadLimits()
{
    // The scan's targets are held until the target is active, as the
    // program holds them.
    VariantHolder targets;
    if (!ScanTarget(targets))
        return false;
    // The target is the first byte of the string's memory, not its first wide character: bytes 5A
    // 5B give 0x5A. Reading it relies on ScanTarget having returned true, which it does only when
    // the scan step found a target byte.
    const BYTE nTarget = *reinterpret_cast<const BYTE*>(targets->bstrVal);
    char call[32];
    std::snprintf(call, sizeof call, "SelectTarget(0x%02X)", nTarget);
    const HRESULT hr = Timed([&] { return m_pModule->SelectTarget(nTarget); });
    AddTimed(CallStep(Stage::Limits, call, hr));
    RecordFailure("SelectTarget", true, nTarget, hr);
    if (FAILED(hr))
        return false;
    if (!AddCall(Stage::Limits, "Activate", Timed([&] { return m_pModule->Activate(); })))
        return false;
    // Cleared as soon as Activate has succeeded, so the GetConfigValue calls run without the
    // scan's data being held.
    targets.Clear();
    for (size_t i = 0; i < std::size(kLimits); ++i)
    {
        if (!ReadLimit(i))
            return false;
    }
    return true;
}

bool ModuleSession::ScanTarget(VariantHolder& targets)
{
    BYTE nFound = 0;  // written by the component, never read by the program
    const HRESULT hr = Timed([&] { return m_pModule->Scan(&nFound, kScanKind, targets.Put()); });
    Step step = ScanStep(hr, nFound, targets.Get());
    // Asked before the step is moved into the report. The step decides and not hr, because a scan
    // can succeed without delivering a target.
    const bool bTarget = !step.Failed();
    AddTimed(std::move(step));
    // Depends on hr alone, so a successful scan without a target is still recorded as the
    // component answered it.
    if (SUCCEEDED(hr) && m_pRecording != nullptr)
        m_pRecording->Scan(targets.Get());
    RecordFailure("Scan", true, kScanKind, hr);
    return bTarget;
}

bool ModuleSession::ReadLimit(size_t nIndex)
{
    const LimitInfo& limit = kLimits[nIndex];
    VariantHolder value;
    const HRESULT hr = Timed([&] { return m_pModule->GetConfigValue(limit.nValue, value.Put()); });
    if (FAILED(hr))
    {
        AddTimed(CallStep(Stage::Limits,
                          "GetConfigValue(" + std::to_string(limit.nValue) + ", &value)", hr));
        RecordFailure("GetConfigValue", true, limit.nValue, hr);
        return false;
    }
    // Stored under the index of the kLimits entry, where the channel's index pair finds it.
    m_fLimits[nIndex] = value.Get().fltVal;
    if (m_pRecording != nullptr)
        m_pRecording->Limit(limit.nValue, m_fLimits[nIndex]);
    AddTimed(LimitStep(limit, hr, value.Get()));
    return true;
}

bool ModuleSession::ReadValues()
{
    bool bAllShown = true;
    for (unsigned nTick = 1; nTick <= m_options.nReads; ++nTick)
    {
        // The wait comes before the reads, so the first pair is also read one interval after the
        // limits.
        WaitDispatching(m_options.nIntervalMs);
        // ReadChannel stands on the left of && so that it is called every time. The other way
        // round, a failed Tobj1 in tick 1 would skip all later reads.
        for (const ChannelInfo& channel : kChannels)
            bAllShown = ReadChannel(nTick, channel) && bAllShown;
        m_report.EndTick(nTick);
    }
    return bAllShown;
}

bool ModuleSession::ReadChannel(unsigned nTick, const ChannelInfo& channel)
{
    USHORT nRaw = 0;
    const HRESULT hr = Timed([&] { return m_pModule->ReadRaw(channel.nRegister, &nRaw); });
    // Elapsed() is evaluated after ReadRaw has returned, and the same value goes to the step and
    // to the recording.
    const ReadingResult reading = {
        nTick, hr, nRaw, Elapsed(), m_fLimits[channel.nLowerLimit], m_fLimits[channel.nUpperLimit]};
    Step step = ReadingStep(channel, reading);
    step.nTick = nTick;
    const bool bShown = !step.Failed();
    if (m_pRecording != nullptr)
        m_pRecording->Reading(reading.nMs, channel.nRegister, hr, nRaw);
    AddTimed(std::move(step));
    return bShown;
}

void ModuleSession::Disconnect()
{
    // Empty when the creation failed; there is then nothing to halt, close or release. After a
    // failure in Open or later the module is still held, and the whole sequence below runs.
    if (!m_pModule)
        return;
    // The result is not used to stop: Close and the release follow even when Halt fails.
    AddCall(Stage::Shutdown, "Halt", kHaltMode, Timed([&] { return m_pModule->Halt(kHaltMode); }));
    if (m_pModule)
        AddCall(Stage::Shutdown, "Close", kCloseHow,
                Timed([&] { return m_pModule->Close(kCloseHow); }));
    m_report.Add(ReleaseStep(Stage::Shutdown, "module", m_pModule.Clear(), true));
}

void ModuleSession::ShutdownRuntime()
{
    InterfaceHolder<IModuleRuntime> pRuntime;
    const HRESULT hr = Timed(
        [&]
        {
            return ::CoCreateInstance(CLSID_ModuleRuntime, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                      IID_IModuleRuntime, pRuntime.PutVoid());
        });
    Step step = ObjectStep(Stage::Shutdown, kCreateRuntimeCall, hr, "IModuleRuntime",
                           pRuntime.Get());
    step.subject = "the DLL registered for CLSID_ModuleRuntime";
    if (FAILED(hr))
        step.problem = "the runtime object cannot be made, so the program's exit skips Shutdown";
    else if (!pRuntime)
        step.problem = "succeeded without an object, so the program's exit skips Shutdown";
    AddTimed(std::move(step));
    RecordFailure("CreateRuntime", false, 0, hr);
    // The failure is already in the report and the recording; without an object there is no
    // Shutdown to call.
    if (FAILED(hr) || !pRuntime)
        return;
    AddCall(Stage::Shutdown, "Shutdown", Timed([&] { return pRuntime->Shutdown(); }));
    m_report.Add(ReleaseStep(Stage::Shutdown, "runtime", pRuntime.Clear(), true));
}

void ModuleSession::Run()
{
    const HRESULT hr = Timed([] { return ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); });
    Step step = CallStep(Stage::Connection, "CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)", hr);
    if (FAILED(hr))
    {
        step.problem = "COM cannot be initialised on this thread";
        step.consequence = "the program shows \"Application cannot initialize COM\"";
    }
    AddTimed(std::move(step));
    // A failed CoInitializeEx must not be matched by CoUninitialize, hence the early return.
    // S_FALSE, for a thread already initialised, counts as success and does need the match at the
    // end.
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
        m_report.NotRun(Stage::Readings,
                        "the program stops at \"Unable to get data from the module\"");
    }
    else
    {
        ReadValues();
    }
    // As the program at its exit: the connection ends, then the runtime's
    // one Shutdown, while COM is still up.
    Disconnect();
    // Runs whatever Connect and ReadLimits returned, even when no module could be created. It
    // releases its own reference before CoUninitialize.
    ShutdownRuntime();
    ::CoUninitialize();
}
}  // namespace

void RunModuleSession(const CheckOptions& options, Report& report, Recording* pRecording)
{
    // Keeps references to options and report and the plain pointer to the recording, so all three
    // must outlive the session; it ends with this call.
    ModuleSession session(options, report, pRecording);
    session.Run();
}
