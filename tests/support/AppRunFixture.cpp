#include "AppRunFixture.h"

#include "ImportPatch.h"

#include <app/ExampleApp.h>

#include <objbase.h>

#include <set>

namespace
{
// Once the script has run to its end, a message box that appears (one the
// program should not have shown) is logged and dismissed, and a dialog that
// is still open after a while is cancelled, so that a wrong program makes
// the test fail instead of hanging it.
class LeftoverWindowWatch
{
public:
    // Without bWatch it only stands by: for a test that must see that no
    // message at all reaches the thread, and bounds its wait itself.
    LeftoverWindowWatch(const UiScript& script, bool bWatch) : m_script(script)
    {
        active = this;
        if (bWatch)
            m_nTimer = ::SetTimer(nullptr, 0, 50, &LeftoverWindowWatch::OnTick);
    }
    LeftoverWindowWatch(const LeftoverWindowWatch&) = delete;
    LeftoverWindowWatch& operator=(const LeftoverWindowWatch&) = delete;
    ~LeftoverWindowWatch()
    {
        if (m_nTimer != 0)
            ::KillTimer(nullptr, m_nTimer);
        active = nullptr;
    }

private:
    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (active != nullptr)
            active->Tick();
    }

    void Tick()
    {
        if (!m_script.Finished())
            return;
        if (m_nFinishedAt == 0)
            m_nFinishedAt = ::GetTickCount();
        CWnd* pMainWnd = AfxGetMainWnd();
        HWND hMainDialog = pMainWnd ? pMainWnd->m_hWnd : nullptr;
        for (HWND hBox : ThreadMessageBoxes())
        {
            if (m_logged.insert(hBox).second)
            {
                CallLog::Get().Add("unexpected " + Describe(ReadMessageBox(hBox), hMainDialog));
                ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
            }
        }
        if (!m_bCancelled && ::GetTickCount() - m_nFinishedAt > 5000 && !ThreadDialogs().empty())
        {
            m_bCancelled = true;
            ADD_FAILURE() << "a dialog is still open after the script ended";
            for (HWND hDialog : ThreadDialogs())
                ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
        }
    }

    static LeftoverWindowWatch* active;
    const UiScript& m_script;
    UINT_PTR m_nTimer = 0;
    DWORD m_nFinishedAt = 0;
    bool m_bCancelled = false;
    std::set<HWND> m_logged;
};

LeftoverWindowWatch* LeftoverWindowWatch::active = nullptr;

// The initialisation spy sees every CoInitializeEx and CoUninitialize of
// the thread, and the system makes some of its own: Wine's input-method
// support enters the apartment when a window of the thread is activated and
// leaves it when the window goes. The program's own calls go through the
// test program's imports; this notes which of the spy's entries they made.
class ProgramComCalls
{
public:
    ProgramComCalls()
        : m_initialize("ole32.dll", "CoInitializeEx", reinterpret_cast<void*>(&Initialize)),
          m_uninitialize("ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&Uninitialize))
    {
        active = this;
        EXPECT_TRUE(m_initialize.Installed() && m_uninitialize.Installed())
            << "the program's COM calls cannot be told apart";
    }
    ProgramComCalls(const ProgramComCalls&) = delete;
    ProgramComCalls& operator=(const ProgramComCalls&) = delete;
    ~ProgramComCalls() { active = nullptr; }

    // The log without the spy's entries for calls that others made.
    std::vector<std::string> ProgramLog() const
    {
        const std::vector<std::string>& entries = CallLog::Get().Entries();
        std::vector<std::string> log;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const bool bSpyEntry = entries[i].rfind("CoInitializeEx(", 0) == 0 ||
                                   entries[i] == "CoUninitialize()";
            if (!bSpyEntry || m_programEntries.count(i) != 0)
                log.push_back(entries[i]);
        }
        return log;
    }

private:
    static HRESULT WINAPI Initialize(LPVOID pReserved, DWORD dwCoInit)
    {
        const size_t nFrom = CallLog::Get().Entries().size();
        HRESULT hr = reinterpret_cast<HRESULT(WINAPI*)(LPVOID, DWORD)>(
            active->m_initialize.Original())(pReserved, dwCoInit);
        active->NoteProgramEntries(nFrom);
        return hr;
    }
    static void WINAPI Uninitialize()
    {
        const size_t nFrom = CallLog::Get().Entries().size();
        reinterpret_cast<void(WINAPI*)()>(active->m_uninitialize.Original())();
        active->NoteProgramEntries(nFrom);
    }
    void NoteProgramEntries(size_t nFrom)
    {
        for (size_t i = nFrom; i < CallLog::Get().Entries().size(); ++i)
            m_programEntries.insert(i);
    }

    static ProgramComCalls* active;
    ImportPatch m_initialize;
    ImportPatch m_uninitialize;
    std::set<size_t> m_programEntries;
};

ProgramComCalls* ProgramComCalls::active = nullptr;
}  // namespace

void AppRunTest::SetUp()
{
    fake.Reset();
    // Counted from here, so that an object an earlier test left alive is
    // blamed on that test alone.
    m_nLiveObjectsBefore = fake.LiveObjects();
    SetModifiers(false, false, false);
    DrainQuitMessage();
    ASSERT_EQ(AfxGetMainWnd(), nullptr) << "a main window is left from before";
    ASSERT_EQ(AfxGetApp(), &theApp) << "theApp is not the current application";
}

void AppRunTest::TearDown()
{
    SetModifiers(false, false, false);
    fake.Revoke();
    DrainQuitMessage();
    if (AfxGetThread() != nullptr && AfxGetThread()->m_pMainWnd != nullptr)
        AfxGetThread()->m_pMainWnd = nullptr;  // checked in RunInitInstance; not to dangle
    EXPECT_TRUE(ThreadMessageBoxes().empty()) << "a message box is still open";
    EXPECT_TRUE(ThreadDialogs().empty()) << "a dialog is still open";
    EXPECT_EQ(LeaveApartment(), 0) << "initialisations of COM left unbalanced on the thread";
    EXPECT_EQ(fake.FactoryReferences(), 0) << "class factories still referenced";
    EXPECT_EQ(fake.LiveObjects(), m_nLiveObjectsBefore) << "fake objects still referenced";
    EXPECT_EQ(fake.UnfreedStrings(), 0) << "strings from the component not freed";
    EXPECT_EQ(fake.DoubleFrees(), 0) << "strings freed twice";
}

BOOL AppRunTest::RunInitInstance(UiScript& script)
{
    BOOL bResult = TRUE;
    {
        ProgramComCalls programCalls;
        InitializeSpyRegistration spy;
        LeftoverWindowWatch watch(script, !m_bNoWatch);
        script.Start();
        bResult = theApp.InitInstance();
        script.Stop();
        m_log = programCalls.ProgramLog();
    }
    EXPECT_TRUE(script.Finished() || m_bProgramMayEndFirst) << script.Outcome();
    // The framework clears it when the dialog's window goes.
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "the main window is still set after InitInstance";
    return bResult;
}

HWND ShownMainDialog()
{
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd == nullptr || pMainWnd->m_hWnd == nullptr || !::IsWindowVisible(pMainWnd->m_hWnd))
        return nullptr;
    return pMainWnd->m_hWnd;
}

bool LogHas(const std::string& prefix)
{
    for (const std::string& entry : CallLog::Get().Entries())
    {
        if (entry.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

int LeaveApartment()
{
    for (int nLeftOver = 0;; ++nLeftOver)
    {
        HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (hr == S_OK || nLeftOver == 64)
        {
            ::CoUninitialize();
            return nLeftOver;
        }
        // S_FALSE counted one more: undo it as well as one left over. A
        // multithreaded apartment refuses it: undo one left over.
        if (hr == S_FALSE)
            ::CoUninitialize();
        ::CoUninitialize();
    }
}

HRESULT ProbeApartment()
{
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        ::CoUninitialize();
    return hr;
}
