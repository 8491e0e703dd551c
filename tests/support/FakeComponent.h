// A scripted stand-in for the module component, registered in the test
// process for CLSID_Module and CLSID_ModuleRuntime. Every call is recorded
// in the CallLog with its arguments, results come from the script, and
// objects, references and strings are counted so that a test can prove
// every one was given back.
//
// Log entries: "Module1.Open(0)", "Device1.QueryInterface(IModuleIdentity)",
// "Identity1.GetName()", "Runtime1.Shutdown()", "Module1.Released" (the last
// reference went), "Module.Create", "Runtime.Create" (the class factories).
// AddRef and a Release that leaves references are not logged.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct FakeScript
{
    // Results by operation ("Module.Create", "Open", "Configure", "GetDevice",
    // "QueryIdentity", "GetName", "Scan", "SelectTarget", "Activate",
    // "GetConfigValue", "Halt", "Close", "Runtime.Create", "Shutdown"), one per
    // call in order; when a list runs out, calls succeed with S_OK.
    std::map<std::string, std::deque<HRESULT>> results;

    // Class factories ("Module.Create", "Runtime.Create") that succeed
    // without making an object, as a broken one may.
    std::set<std::string> createsNoObject;

    // What GetDevice yields when it succeeds: a device with an identity, no
    // object, a device without an identity, or one whose identity query
    // succeeds without giving an interface.
    enum class Device
    {
        WithIdentity,
        NoObject,
        WithoutIdentity,
        IdentityNull
    } device = Device::WithIdentity;
    // The device name; no value: GetName leaves the name null.
    std::optional<std::wstring> name = std::wstring(L"Fake Sensor");

    // What Scan puts in the VARIANT: VT_BSTR with these bytes, or another
    // type (VT_EMPTY, VT_I4).
    VARTYPE scanType = VT_BSTR;
    std::string scanBytes = std::string("\x07T1", 3);

    // GetConfigValue's values, delivered as VT_R4.
    std::map<LONG, float> limits = {{2, 0.0f}, {1, 100.0f}, {20, 0.0f}, {21, 50.0f}};

    // ReadRaw, per register: scripted (result, value) pairs in order, then
    // the register's steady value with S_OK.
    std::map<LONG, std::deque<std::pair<HRESULT, USHORT>>> reads;
    std::map<LONG, USHORT> steadyRaw = {{7, 15000}, {6, 14970}};

    // Whether Module.Create hands out the module object that is alive
    // already, while one is, as a component that caches its one module
    // does; a new one only when none is alive.
    bool sameModule = false;

    // Operations whose calls throw a C++ exception (std::runtime_error)
    // back into the program, after they are logged: the stand-in for a
    // handler of the program that throws, out of memory for instance.
    std::set<std::string> throws;

    // Calls that run the message loop, as a single-threaded component may
    // (it shows a window, or waits with a message wait), by operation (the
    // names of results), one entry per call in order: what to click there,
    // in order ({kPumpOnly}: nothing), or {kNoPump} for a call that does
    // not pump; when the list runs out, calls do not pump. A click is a
    // control's identifier (IDOK too: Close, or the OK of the box or About
    // box on top), or kAboutCommand, the system menu's About. Each goes, as
    // a person would make it, to the topmost enabled window of the thread
    // that has the control (the main dialog for the About command), and
    // only if there is one; then every message queued is dispatched, until
    // the queue is empty, before the next click. kSessionEnd and
    // kSessionEndCalledOff are no clicks but what Windows sends at log-off
    // (SendSessionEnd), the session ending or not, sent to the main dialog
    // whether it is enabled or not.
    static constexpr int kNoPump = -1;
    static constexpr int kPumpOnly = 0;
    static constexpr int kAboutCommand = -2;
    static constexpr int kSessionEnd = -3;
    static constexpr int kSessionEndCalledOff = -4;
    using Clicks = std::vector<int>;
    std::map<std::string, std::deque<Clicks>> pumps;
    // Told of each click made there, with the window it went to.
    std::function<void(int nClick, HWND hTarget)> clickMade;
    // Runs inside every call, by operation, where the message loop would
    // run: what a message dispatched there may do to the client's windows.
    std::function<void(const std::string& operation)> duringCall;
    // Told of what each ReadRaw hands back, as it returns.
    std::function<void(LONG nRegister, HRESULT hr, USHORT nRaw)> readGiven;

    // Sets a result for the next calls of an operation.
    void Fail(const std::string& operation, HRESULT hr = E_FAIL, int nTimes = 1);
    // Makes the nth call of an operation from now run the message loop,
    // with the clicks made there.
    void Pump(const std::string& operation, Clicks clicks, int nCall = 1);
};

class FakeComponent
{
public:
    static FakeComponent& Get();

    FakeScript script;

    // Starts afresh: a new script, no objects, the log cleared, numbering
    // from 1 again.
    void Reset();

    // Registers the class objects in the thread's apartment; COM must be
    // initialised. Runtime only if bRuntime.
    void Register(bool bModule = true, bool bRuntime = true);
    void Revoke();

    // Objects alive now, and references the class factories still hold
    // beyond their own.
    int LiveObjects() const { return m_nLiveObjects; }
    int FactoryReferences() const;
    // Strings the fake handed out that were not freed, and strings freed
    // twice (found through the program's SysFreeString and VariantClear).
    int UnfreedStrings() const { return static_cast<int>(m_liveStrings.size()); }
    int DoubleFrees() const { return m_nDoubleFrees; }

    // Watches the program's SysFreeString and VariantClear for as long as
    // the component is registered.
    void WatchStrings();

    // For the fakes' own use.
    int NextId(const char* kind) { return ++m_nextIds[kind]; }
    void ObjectCreated() { ++m_nLiveObjects; }
    void ObjectDestroyed() { --m_nLiveObjects; }
    BSTR TrackString(BSTR bstr);
    void StringFreed(BSTR bstr);
    HRESULT Result(const std::string& operation);
    // Runs the message loop if the script says this call of the operation
    // does.
    void MaybePump(const std::string& operation);

    // Whether a call of the fake is running the message loop now.
    bool Pumping() const { return m_nPumpDepth > 0; }
    // The module object alive now that Module.Create hands out again
    // (with sameModule), and its end.
    IUnknown* LiveModule() const { return m_pLiveModule; }
    void SetLiveModule(IUnknown* pModule) { m_pLiveModule = pModule; }

private:
    FakeComponent() = default;

    // Makes one click as the script describes it.
    static void Click(int nClick);
    static bool DispatchQueued();

    int m_nLiveObjects = 0;
    std::map<std::string, int> m_nextIds;
    std::set<BSTR> m_liveStrings;
    std::set<BSTR> m_freedStrings;
    int m_nDoubleFrees = 0;
    int m_nPumpDepth = 0;
    IUnknown* m_pLiveModule = nullptr;  // not a reference of its own
    DWORD m_nModuleCookie = 0;
    DWORD m_nRuntimeCookie = 0;
};

// Logs CoInitializeEx and CoUninitialize on this thread while it lives.
class InitializeSpyRegistration
{
public:
    InitializeSpyRegistration();
    InitializeSpyRegistration(const InitializeSpyRegistration&) = delete;
    InitializeSpyRegistration& operator=(const InitializeSpyRegistration&) = delete;
    ~InitializeSpyRegistration();

private:
    ULARGE_INTEGER m_cookie = {};
    bool m_bRegistered = false;
};

// "S_OK", "E_FAIL", or the hexadecimal code.
std::string HResultName(HRESULT hr);
