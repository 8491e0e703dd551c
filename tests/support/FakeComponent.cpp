#include "FakeComponent.h"

#include "CallLog.h"
#include "ImportPatch.h"
#include "SessionEnd.h"

#include <contract/ModuleSlotStubs.h>
#include <contract/ResultNames.h>

#include <objbase.h>
#include <objidl.h>

#include "resource.h"

#include <memory>
#include <stdexcept>

namespace
{
// The answer of a fake that has one interface besides IUnknown.
template <class Interface>
HRESULT QueryOwnInterface(Interface* pSelf, REFIID iidOwn, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown and the fake's own interface share one pointer, so repeated queries for IUnknown
    // give the same address, as COM identity requires.
    if (riid != IID_IUnknown && riid != iidOwn)
        return E_NOINTERFACE;
    *ppv = pSelf;
    // This reference belongs to the caller, who gives it back with Release.
    pSelf->AddRef();
    return S_OK;
}

// Reference counting shared by the fakes: the last Release logs and frees.
class Counted
{
public:
    explicit Counted(std::string name) : m_name(std::move(name))
    {
        FakeComponent::Get().ObjectCreated();
    }
    // Virtual, so that the delete in ReleaseImpl also runs the derived destructor.
    virtual ~Counted() { FakeComponent::Get().ObjectDestroyed(); }

    // Plain increments, not interlocked ones, so an object has to stay on one thread.
    ULONG AddRefImpl() { return ++m_nRefs; }
    ULONG ReleaseImpl()
    {
        ULONG nRefs = --m_nRefs;
        if (nRefs == 0)
        {
            // Logged before the delete, because m_name dies with the object.
            CallLog::Get().Add(m_name + ".Released");
            delete this;
        }
        return nRefs;
    }
    const std::string& Name() const { return m_name; }
    void Log(const std::string& call) { CallLog::Get().Add(m_name + "." + call); }

private:
    std::string m_name;
    // A new object starts with its maker's reference. GetDevice passes that one on to its caller,
    // while CreateInstance drops it once QueryInterface has added the client's.
    ULONG m_nRefs = 1;
};

FakeScript& Script()
{
    return FakeComponent::Get().script;
}

// Every call of the fake passes here after it is logged: it may run the
// message loop, then it gets its scripted result.
HRESULT Result(const char* operation)
{
    // Messages run before the result is taken, so a handler can still change what this call
    // returns. A nested call of the same operation takes the next queued result ahead of this one.
    FakeComponent::Get().MaybePump(operation);
    // A throwing call takes nothing from the results queue; the entry stays for the next call.
    if (Script().throws.count(operation) != 0)
        throw std::runtime_error(std::string("scripted exception in ") + operation);
    return FakeComponent::Get().Result(operation);
}

class FakeDevice : public IModuleIdentitySlotStubs, public Counted
{
public:
    // Numbers run per kind, so the first two devices after a Reset are Device1 and Device2.
    FakeDevice() : Counted(Printf("Device%d", FakeComponent::Get().NextId("Device"))) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IModuleIdentity)
        {
            Log("QueryInterface(IModuleIdentity)");
            HRESULT hr = Result("QueryIdentity");
            // A scripted failure wins over the kind of device. Otherwise WithoutIdentity turns
            // success into E_NOINTERFACE, and IdentityNull returns success with *ppv still null.
            if (FAILED(hr) || Script().device == FakeScript::Device::WithoutIdentity)
                return FAILED(hr) ? hr : E_NOINTERFACE;
            if (Script().device == FakeScript::Device::IdentityNull)
                return hr;
        }
        else if (riid != IID_IUnknown)
        {
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IModuleIdentity*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) override
    {
        Log(pbstrName && *pbstrName == nullptr ? "GetName()" : "GetName(name not null on entry)");
        if (pbstrName == nullptr)
            return E_POINTER;
        HRESULT hr = Result("GetName");
        // A failing GetName may still have set a name; the script says
        // which by giving a name or none.
        if (Script().name)
        {
            // The length is passed along, so a name with embedded null characters arrives whole.
            // TrackString enters the string as one the caller has to free.
            const std::wstring& name = *Script().name;
            *pbstrName = FakeComponent::Get().TrackString(
                ::SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
        }
        return hr;
    }
};

class FakeModule : public IModuleSlotStubs, public Counted
{
public:
    FakeModule() : Counted(Printf("Module%d", FakeComponent::Get().NextId("Module")))
    {
        // The newest module counts as the live one. FakeComponent keeps a bare pointer, so the
        // destructor has to withdraw it.
        FakeComponent::Get().SetLiveModule(static_cast<IModule*>(this));
    }
    ~FakeModule() override
    {
        // A later module may have taken the place: if Module1 ends after Module2 was made, Module2
        // stays the live one.
        if (FakeComponent::Get().LiveModule() == static_cast<IModule*>(this))
            FakeComponent::Get().SetLiveModule(nullptr);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface(static_cast<IModule*>(this), IID_IModule, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE GetDevice(IUnknown** ppDevice) override
    {
        Log(ppDevice && *ppDevice == nullptr ? "GetDevice()" : "GetDevice(out not null on entry)");
        if (ppDevice == nullptr)
            return E_POINTER;
        HRESULT hr = Result("GetDevice");
        if (SUCCEEDED(hr) && Script().device != FakeScript::Device::NoObject)
            *ppDevice = static_cast<IModuleIdentity*>(new FakeDevice);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Close(LONG nHow) override
    {
        Log(Printf("Close(%ld)", nHow));
        return Result("Close");
    }
    HRESULT STDMETHODCALLTYPE Open(LONG nPort) override
    {
        Log(Printf("Open(%ld)", nPort));
        return Result("Open");
    }
    HRESULT STDMETHODCALLTYPE Configure(LONG nSetting) override
    {
        Log(Printf("Configure(%ld)", nSetting));
        return Result("Configure");
    }
    HRESULT STDMETHODCALLTYPE SelectTarget(BYTE nTarget) override
    {
        Log(Printf("SelectTarget(0x%02X)", nTarget));
        return Result("SelectTarget");
    }
    HRESULT STDMETHODCALLTYPE ReadRaw(LONG nRegister, USHORT* pnValue) override
    {
        Log(Printf("ReadRaw(%ld)", nRegister));
        if (pnValue == nullptr)
            return E_POINTER;
        FakeComponent::Get().MaybePump("ReadRaw");
        auto& scripted = Script().reads[nRegister];
        HRESULT hr = S_OK;
        if (!scripted.empty())
        {
            hr = scripted.front().first;
            *pnValue = scripted.front().second;
            scripted.pop_front();
        }
        else
        {
            *pnValue = Script().steadyRaw[nRegister];
        }
        if (Script().readGiven)
            Script().readGiven(nRegister, hr, *pnValue);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Halt(LONG nMode) override
    {
        Log(Printf("Halt(%ld)", nMode));
        return Result("Halt");
    }
    HRESULT STDMETHODCALLTYPE Activate() override
    {
        Log("Activate()");
        return Result("Activate");
    }
    HRESULT STDMETHODCALLTYPE GetConfigValue(LONG nValue, VARIANT* pValue) override
    {
        const bool bEmpty = pValue != nullptr && pValue->vt == VT_EMPTY;
        Log(Printf("GetConfigValue(%ld%s)", nValue, bEmpty ? "" : ", VARIANT not empty"));
        if (pValue == nullptr)
            return E_POINTER;
        HRESULT hr = Result("GetConfigValue");
        if (SUCCEEDED(hr))
        {
            pValue->vt = VT_R4;
            pValue->fltVal = Script().limits[nValue];
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Scan(BYTE* pnFound, LONG nKind, VARIANT* pTargets) override
    {
        const bool bEmpty = pTargets != nullptr && pTargets->vt == VT_EMPTY;
        Log(Printf("Scan(%ld%s)", nKind, bEmpty ? "" : ", VARIANT not empty"));
        if (pnFound == nullptr || pTargets == nullptr)
            return E_POINTER;
        HRESULT hr = Result("Scan");
        if (FAILED(hr))
            return hr;
        *pnFound = 1;
        pTargets->vt = Script().scanType;
        if (Script().scanType == VT_BSTR)
        {
            const std::string& bytes = Script().scanBytes;
            pTargets->bstrVal = FakeComponent::Get().TrackString(
                ::SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size())));
        }
        else if (Script().scanType == VT_I4)
        {
            pTargets->lVal = 7;
        }
        return hr;
    }
};

class FakeRuntime : public IModuleRuntimeSlotStubs, public Counted
{
public:
    FakeRuntime() : Counted(Printf("Runtime%d", FakeComponent::Get().NextId("Runtime"))) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface(static_cast<IModuleRuntime*>(this), IID_IModuleRuntime, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE Shutdown() override
    {
        Log("Shutdown()");
        return Result("Shutdown");
    }
};

// A class factory that lives for the whole test program; only its
// references are counted.
template <class Object>
class FakeFactory : public IClassFactory
{
public:
    explicit FakeFactory(const char* pszCreate) : m_pszCreate(pszCreate) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface(static_cast<IClassFactory*>(this), IID_IClassFactory, riid, ppv);
    }
    // Release frees nothing, because the factories are static objects. The count starts at 0 and
    // so shows just the references that others hold.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_nRefs; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        CallLog::Get().Add(std::string(m_pszCreate) + (pOuter ? "(aggregated)" : ""));
        if (pOuter != nullptr)
            return CLASS_E_NOAGGREGATION;
        HRESULT hr = Result(m_pszCreate);
        // With createsNoObject the call returns its success code and leaves *ppv null.
        if (FAILED(hr) || Script().createsNoObject.count(m_pszCreate) != 0)
            return hr;
        // The client gets another reference to the living module. No object is made, so the
        // numbering does not move.
        if (IUnknown* pCached = CachedObject())
            return pCached->QueryInterface(riid, ppv);
        Object* pObject = new Object;
        // The new object has one reference, a successful query makes it two, and Release leaves
        // the client's one. If the query fails, Release goes from one to zero and frees the
        // object.
        hr = pObject->QueryInterface(riid, ppv);
        pObject->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    ULONG References() const { return m_nRefs; }

private:
    // The module object handed out again, when the script says so.
    IUnknown* CachedObject() const
    {
        // Both factories share this template, so the operation name tells them apart; the runtime
        // factory never reuses an object.
        const bool bModule = std::string(m_pszCreate) == "Module.Create";
        return bModule && Script().sameModule ? FakeComponent::Get().LiveModule() : nullptr;
    }

    const char* m_pszCreate;
    ULONG m_nRefs = 0;
};

FakeFactory<FakeModule> moduleFactory("Module.Create");
FakeFactory<FakeRuntime> runtimeFactory("Runtime.Create");

// The program's own calls of these functions go through the test program's
// import table; the replacements note which fake strings they free.
std::unique_ptr<ImportPatch> sysFreeStringPatch;
std::unique_ptr<ImportPatch> variantClearPatch;

void WINAPI WatchedSysFreeString(BSTR bstr)
{
    // Noted while the string is still allocated; after the real call its address could already
    // belong to a new string.
    FakeComponent::Get().StringFreed(bstr);
    reinterpret_cast<void(WINAPI*)(BSTR)>(sysFreeStringPatch->Original())(bstr);
}

HRESULT WINAPI WatchedVariantClear(VARIANTARG* pVar)
{
    // VariantClear frees the string from inside oleaut32, past the program's import table, so
    // WatchedSysFreeString does not see it and it is counted once, here. The real call resets vt,
    // so the check has to come first.
    if (pVar != nullptr && pVar->vt == VT_BSTR)
        FakeComponent::Get().StringFreed(pVar->bstrVal);
    return reinterpret_cast<HRESULT(WINAPI*)(VARIANTARG*)>(variantClearPatch->Original())(pVar);
}

class InitializeSpy : public IInitializeSpy
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface(static_cast<IInitializeSpy*>(this), IID_IInitializeSpy, riid, ppv);
    }
    // Fixed values, since the spy is a static object that no reference count may free.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT hrCoInit, DWORD dwCoInit, DWORD) override
    {
        // The flags are compared whole: COINIT_APARTMENTTHREADED combined with
        // COINIT_DISABLE_OLE1DDE logs as "other".
        const char* pszModel = dwCoInit == COINIT_APARTMENTTHREADED ? "COINIT_APARTMENTTHREADED"
                               : dwCoInit == COINIT_MULTITHREADED   ? "COINIT_MULTITHREADED"
                                                                    : "other";
        CallLog::Get().Add(
            Printf("CoInitializeEx(%s) = %s", pszModel, HResultName(hrCoInit).c_str()));
        // COM gives this value to the caller of CoInitializeEx, so the spy passes on what came in.
        return hrCoInit;
    }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override
    {
        CallLog::Get().Add("CoUninitialize()");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override { return S_OK; }
};

InitializeSpy initializeSpy;
}  // namespace

// Results are added behind those already queued. Fail("Open", S_OK) followed by Fail("Open") lets
// the next Open succeed, the second fail with E_FAIL, and later ones succeed.
void FakeScript::Fail(const std::string& operation, HRESULT hr, int nTimes)
{
    for (int i = 0; i < nTimes; ++i)
        results[operation].push_back(hr);
}

// nCall counts from 1, and used entries leave the front of the list, so it is relative to the
// calls still to come. A second Pump for the same call replaces the first.
void FakeScript::Pump(const std::string& operation, Clicks clicks, int nCall)
{
    std::deque<Clicks>& calls = pumps[operation];
    // Earlier calls without an entry are filled in as not pumping. On an empty list, nCall 3 makes
    // three entries: two with kNoPump and the third with the clicks.
    if (calls.size() < static_cast<size_t>(nCall))
        calls.resize(static_cast<size_t>(nCall), Clicks{kNoPump});
    calls[static_cast<size_t>(nCall) - 1] = std::move(clicks);
}

FakeComponent& FakeComponent::Get()
{
    static FakeComponent component;
    return component;
}

// The count of live objects and the class cookies are kept. An object that outlives the Reset
// still lowers the count when it goes, and Revoke still needs the cookies.
void FakeComponent::Reset()
{
    script = FakeScript();
    m_nextIds.clear();
    m_liveStrings.clear();
    m_freedStrings.clear();
    m_nDoubleFrees = 0;
    m_nPumpDepth = 0;
    m_pLiveModule = nullptr;
    CallLog::Get().Clear();
}

// The strings are watched before a client can get one. A class left out here is not registered, so
// creating it does not reach the fake.
void FakeComponent::Register(bool bModule, bool bRuntime)
{
    WatchStrings();
    if (bModule)
        ::CoRegisterClassObject(CLSID_Module, &moduleFactory, CLSCTX_INPROC_SERVER,
                                REGCLS_MULTIPLEUSE, &m_nModuleCookie);
    if (bRuntime)
        ::CoRegisterClassObject(CLSID_ModuleRuntime, &runtimeFactory, CLSCTX_INPROC_SERVER,
                                REGCLS_MULTIPLEUSE, &m_nRuntimeCookie);
}

// A cookie of 0 means not registered. Clearing both makes a second Revoke do nothing.
void FakeComponent::Revoke()
{
    if (m_nModuleCookie != 0)
        ::CoRevokeClassObject(m_nModuleCookie);
    if (m_nRuntimeCookie != 0)
        ::CoRevokeClassObject(m_nRuntimeCookie);
    m_nModuleCookie = m_nRuntimeCookie = 0;
}

int FakeComponent::FactoryReferences() const
{
    return static_cast<int>(moduleFactory.References() + runtimeFactory.References());
}

// Each patch is installed once and survives Revoke. A second one over it would save the
// replacement as the original function.
void FakeComponent::WatchStrings()
{
    if (!sysFreeStringPatch)
        sysFreeStringPatch = std::make_unique<ImportPatch>(
            "oleaut32.dll", "SysFreeString", reinterpret_cast<void*>(&WatchedSysFreeString));
    if (!variantClearPatch)
        variantClearPatch = std::make_unique<ImportPatch>(
            "oleaut32.dll", "VariantClear", reinterpret_cast<void*>(&WatchedVariantClear));
}

BSTR FakeComponent::TrackString(BSTR bstr)
{
    if (bstr != nullptr)
    {
        m_liveStrings.insert(bstr);
        // The allocator may hand out an address again after a free; it then counts as live, and
        // its next free is a proper one.
        m_freedStrings.erase(bstr);
    }
    return bstr;
}

// The first free moves a string from the live set to the freed set, and a second one raises
// m_nDoubleFrees. Strings that the fake never handed out are in neither set and are ignored.
void FakeComponent::StringFreed(BSTR bstr)
{
    if (bstr == nullptr)
        return;
    if (m_liveStrings.erase(bstr) != 0)
        m_freedStrings.insert(bstr);
    else if (m_freedStrings.count(bstr) != 0)
        ++m_nDoubleFrees;
}

// The entry is used up, so each call gets its own result. An operation without a list, or with an
// empty one, succeeds.
HRESULT FakeComponent::Result(const std::string& operation)
{
    auto it = script.results.find(operation);
    if (it == script.results.end() || it->second.empty())
        return S_OK;
    HRESULT hr = it->second.front();
    it->second.pop_front();
    return hr;
}

namespace
{
struct ControlSearch
{
    int nControlId;
    HWND hControl;
};

// Called by EnumThreadWindows for each window; lParam carries the ControlSearch that takes the
// answer.
BOOL CALLBACK FindEnabledControl(HWND hWnd, LPARAM lParam)
{
    auto& search = *reinterpret_cast<ControlSearch*>(lParam);
    HWND hControl = ::GetDlgItem(hWnd, search.nControlId);
    // A modal box disables its owner, so a control behind the box is passed over just as a person
    // could not reach it. TRUE goes on to the next window.
    if (!::IsWindowEnabled(hWnd) || hControl == nullptr)
        return TRUE;
    search.hControl = hControl;
    // FALSE ends the enumeration, so the first match stands.
    return FALSE;
}

// The control on the topmost enabled window of this thread, as a person
// could click it; null when there is none.
HWND ClickableControl(int nControlId)
{
    ControlSearch search = {nControlId, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindEnabledControl,
                        reinterpret_cast<LPARAM>(&search));
    return search.hControl;
}
}  // namespace

// Commands are posted, not sent, so they are handled in DispatchQueued after Click has returned.
// Without a window to go to, the click is dropped and clickMade is not called.
void FakeComponent::Click(int nClick)
{
    HWND hTarget = nullptr;
    if (nClick == FakeScript::kSessionEnd || nClick == FakeScript::kSessionEndCalledOff)
    {
        hTarget = ThreadMainDialog();
        if (hTarget != nullptr)
            SendSessionEnd(hTarget, nClick == FakeScript::kSessionEnd);
    }
    else if (nClick == FakeScript::kAboutCommand)
    {
        // The system menu of the main dialog, the window with Connect.
        if (HWND hConnect = ClickableControl(IDC_CONNECT))
        {
            // Found through its Connect button, so the About command is dropped while the dialog
            // is disabled.
            hTarget = ::GetParent(hConnect);
            ::PostMessageA(hTarget, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        }
    }
    else if (HWND hControl = ClickableControl(nClick))
    {
        // The same WM_COMMAND a real button sends its parent: identifier and BN_CLICKED in wParam,
        // the control's handle in lParam.
        hTarget = ::GetParent(hControl);
        ::PostMessageA(hTarget, WM_COMMAND, MAKEWPARAM(nClick, BN_CLICKED),
                       reinterpret_cast<LPARAM>(hControl));
    }
    const FakeScript& script = Get().script;
    if (hTarget != nullptr && script.clickMade)
        script.clickMade(nClick, hTarget);
}

// Each call uses up one entry of its operation's list, also when that entry says not to pump.
void FakeComponent::MaybePump(const std::string& operation)
{
    // Runs before the list is looked up, so the callback can still add a pump for this very call.
    if (script.duringCall)
        script.duringCall(operation);
    auto it = script.pumps.find(operation);
    if (it == script.pumps.end() || it->second.empty())
        return;
    // Copied and removed before any message runs, because a handler may call the same operation
    // again and must then find the next entry.
    const FakeScript::Clicks clicks = it->second.front();
    it->second.pop_front();
    if (clicks.empty() || clicks.front() == FakeScript::kNoPump)
        return;
    // A counter and not a flag, since a dispatched handler may call the fake again and pump inside
    // this pump.
    ++m_nPumpDepth;
    for (int nClick : clicks)
    {
        if (nClick != FakeScript::kPumpOnly)
            Click(nClick);
        // After a WM_QUIT the remaining clicks are dropped; the program's own loop has to end
        // first.
        if (!DispatchQueued())
            break;
    }
    --m_nPumpDepth;
}

// Dispatches every message queued, until the queue is empty; false when a
// WM_QUIT ends it.
bool FakeComponent::DispatchQueued()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // Left for the loop that waits for it.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // Returns at once, as another PeekMessageA could take the WM_QUIT just posted.
            return false;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return true;
}

InitializeSpyRegistration::InitializeSpyRegistration()
{
    m_bRegistered = SUCCEEDED(::CoRegisterInitializeSpy(&initializeSpy, &m_cookie));
}

InitializeSpyRegistration::~InitializeSpyRegistration()
{
    // The cookie is valid only if the registration succeeded.
    if (m_bRegistered)
        ::CoRevokeInitializeSpy(m_cookie);
}

// The cast fits %lX, as HRESULT is signed. A code without a known name gets eight digits, so 0x2A
// reads 0x0000002A.
std::string HResultName(HRESULT hr)
{
    const char* pszName = KnownResultName(hr);
    return pszName != nullptr ? pszName : Printf("0x%08lX", static_cast<unsigned long>(hr));
}
