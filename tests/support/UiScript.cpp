/*
 * Runs a queued list of waits and actions from a 10 ms thread timer, so the steps advance inside
 * whichever modal loop is dispatching. Start makes one script the active one, and each tick goes
 * to it: RunSteps takes steps in order until one is not ready, and after a time-out Rescue closes
 * windows instead. Every action is followed by a numbered marker message, and the next step waits
 * until that number has come back through the queue.
 */
#include "UiScript.h"

#include "CallLog.h"
#include "TimeFactor.h"

#include <gtest/gtest.h>

namespace
{
const UINT kMarkerMessage = WM_APP + 0x3A5;
UiScript* activeScript = nullptr;
// Shared by all scripts and never reset, so a marker left over from an earlier script carries a
// lower number and cannot satisfy a later wait.
unsigned lastMarkerPosted = 0;
unsigned lastMarkerSeen = 0;

LRESULT CALLBACK MarkerWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMarkerMessage)
    {
        lastMarkerSeen = static_cast<unsigned>(wParam);
        return 0;
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

// A message-only window: never visible, never a dialog's child, so that
// every modal loop simply dispatches what is posted to it.
HWND MarkerWindow()
{
    static HWND hWnd = nullptr;
    if (hWnd == nullptr)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = MarkerWindowProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "UiScriptMarker";
        ::RegisterClassA(&wc);
        hWnd = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
    }
    return hWnd;
}

unsigned PostMarker()
{
    ++lastMarkerPosted;
    ::PostMessageA(MarkerWindow(), kMarkerMessage, lastMarkerPosted, 0);
    return lastMarkerPosted;
}
}  // namespace

UiScript::~UiScript()
{
    Stop();
}

UiScript& UiScript::Wait(std::string what, std::function<bool()> condition)
{
    m_steps.push_back(Step{std::move(what), std::move(condition), nullptr});
    return *this;
}

UiScript& UiScript::Do(std::string what, std::function<void()> action)
{
    m_steps.push_back(Step{std::move(what), nullptr, std::move(action)});
    return *this;
}

void UiScript::Start(DWORD nTimeoutMs)
{
    Stop();
    // Posted messages go to the thread that created the window, so the first Start must run on the
    // thread whose loops are to dispatch the markers.
    MarkerWindow();
    activeScript = this;
    m_nTimeoutMs = Scaled(nTimeoutMs);
    m_nStepStarted = ::GetTickCount();
    m_nTimer = ::SetTimer(nullptr, 0, 10, &UiScript::OnTick);
}

void UiScript::Stop()
{
    if (m_nTimer != 0)
    {
        ::KillTimer(nullptr, m_nTimer);
        m_nTimer = 0;
    }
    // A script started later has replaced the pointer, and stopping this one must not silence it.
    if (activeScript == this)
        activeScript = nullptr;
}

std::string UiScript::Outcome() const
{
    if (Finished())
        return "ran to the end";
    if (m_nNext >= m_steps.size())
        return "every step ran, but a modal loop went on after the last one";
    return std::string(m_bTimedOut ? "timed out at step " : "stopped before step ") +
           std::to_string(m_nNext + 1) + ": " + m_steps[m_nNext].what;
}

void CALLBACK UiScript::OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (activeScript != nullptr)
        activeScript->Tick();
}

void UiScript::Tick()
{
    // A step that pumped messages must not start the next one inside it.
    if (m_bInTick)
        return;
    m_bInTick = true;
    if (m_bTimedOut)
        Rescue();
    else
        RunSteps();
    m_bInTick = false;
}

void UiScript::RunSteps()
{
    while (m_nNext < m_steps.size())
    {
        const Step& step = m_steps[m_nNext];
        // The condition is not even evaluated while the marker is outstanding: after marker 3 is
        // posted, nothing is tested until lastMarkerSeen reaches 3.
        const bool bReady = (m_nAwaitedMarker == 0 || lastMarkerSeen >= m_nAwaitedMarker) &&
                            (!step.condition || step.condition());
        if (!bReady)
        {
            // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives
            // 32 ms.
            if (::GetTickCount() - m_nStepStarted > m_nTimeoutMs)
                TimeOut(step.what);
            return;
        }
        m_nAwaitedMarker = 0;
        if (step.action)
        {
            if (m_actionLog == ActionLog::On)
                Record("> " + step.what);
            step.action();
            m_nAwaitedMarker = PostMarker();
        }
        ++m_nNext;
        // Each step gets the whole time-out, not a share of one.
        m_nStepStarted = ::GetTickCount();
    }
    // Still ticking after the last step: a modal loop did not end.
    if (::GetTickCount() - m_nStepStarted > m_nTimeoutMs)
        TimeOut("the end of the modal loop after the last step");
}

void UiScript::TimeOut(const std::string& what)
{
    m_bTimedOut = true;
    m_timedOutOn = what;
    m_nRescueStarted = ::GetTickCount();
    ADD_FAILURE() << "the UI script timed out waiting for: " << what;
}

void UiScript::Rescue()
{
    // Runs on every tick after the time-out, asking repeatedly until the scaled three seconds are
    // over.
    const bool bForce = ::GetTickCount() - m_nRescueStarted > Scaled(3000);
    for (HWND hBox : ThreadMessageBoxes())
        ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
    for (HWND hWnd : ThreadDialogs())
    {
        if (bForce)
            ::DestroyWindow(hWnd);
        else
            ::PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
    }
}
