#include "UiScript.h"

#include "MessageBoxProbe.h"

#include <gtest/gtest.h>

namespace
{
UiScript* activeScript = nullptr;
}

UiScript::~UiScript()
{
    Stop();
}

UiScript& UiScript::Wait(std::string what, std::function<bool()> condition)
{
    m_steps.push_back({std::move(what), std::move(condition), nullptr});
    return *this;
}

UiScript& UiScript::Do(std::string what, std::function<void()> action)
{
    m_steps.push_back({std::move(what), nullptr, std::move(action)});
    return *this;
}

void UiScript::Start(DWORD nTimeoutMs)
{
    Stop();
    activeScript = this;
    m_nTimeoutMs = nTimeoutMs;
    m_nStepStarted = ::GetTickCount();
    m_nTimer = ::SetTimer(nullptr, 0, 10, &UiScript::OnTick);
}

void UiScript::Stop()
{
    if (m_nTimer != 0)
        ::KillTimer(nullptr, m_nTimer);
    m_nTimer = 0;
    if (activeScript == this)
        activeScript = nullptr;
}

void CALLBACK UiScript::OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (activeScript != nullptr)
        activeScript->Tick();
}

void UiScript::Tick()
{
    if (m_bInStep)
        return;  // a step's own messages run a nested loop: not again
    if (!m_timedOutOn.empty())
    {
        CloseEverything();
        return;
    }
    if (Finished())
        return;
    Step& step = m_steps[m_nNext];
    m_bInStep = true;
    bool bDone = true;
    if (step.condition)
        bDone = step.condition();
    else
        step.action();
    m_bInStep = false;
    if (bDone)
    {
        ++m_nNext;
        m_nStepStarted = ::GetTickCount();
        // Waits that already hold run on at once; an act lets its messages
        // be handled first.
        if (step.condition && !Finished() && m_steps[m_nNext].condition)
            Tick();
        return;
    }
    if (::GetTickCount() - m_nStepStarted > m_nTimeoutMs)
    {
        m_timedOutOn = step.what;
        ADD_FAILURE() << "the UI script timed out waiting for: " << step.what;
        CloseEverything();
    }
}

void UiScript::CloseEverything()
{
    for (HWND hBox : ThreadMessageBoxes())
        ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
    for (HWND hDialog : ThreadDialogs())
        ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
}

void ClickButton(HWND hDialog, int nID)
{
    HWND hButton = ::GetDlgItem(hDialog, nID);
    ASSERT_NE(hButton, nullptr) << "no control " << nID;
    ::PostMessageA(hButton, BM_CLICK, 0, 0);
}

namespace
{
LPARAM KeyData(UINT vk, bool bUp, bool bAlt, bool bRepeat)
{
    LPARAM lParam = 1 | (static_cast<LPARAM>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16);
    if (bAlt)
        lParam |= 1 << 29;
    if (bRepeat || bUp)
        lParam |= 1 << 30;
    if (bUp)
        lParam |= static_cast<LPARAM>(1u << 31);
    return lParam;
}
}  // namespace

void PostKeyDown(HWND hTarget, UINT vk, bool bRepeat)
{
    ::PostMessageA(hTarget, WM_KEYDOWN, vk, KeyData(vk, false, false, bRepeat));
}

void PostKey(HWND hTarget, UINT vk)
{
    PostKeyDown(hTarget, vk);
    ::PostMessageA(hTarget, WM_KEYUP, vk, KeyData(vk, true, false, false));
}

void PostAltKey(HWND hTarget, UINT vk)
{
    ::PostMessageA(hTarget, WM_SYSKEYDOWN, vk, KeyData(vk, false, true, false));
    ::PostMessageA(hTarget, WM_SYSKEYUP, vk, KeyData(vk, true, true, false));
}

void SetModifiers(bool bShift, bool bCtrl, bool bAlt)
{
    BYTE state[256];
    ::GetKeyboardState(state);
    state[VK_SHIFT] = state[VK_LSHIFT] = bShift ? 0x80 : 0;
    state[VK_CONTROL] = state[VK_LCONTROL] = bCtrl ? 0x80 : 0;
    state[VK_MENU] = state[VK_LMENU] = bAlt ? 0x80 : 0;
    ::SetKeyboardState(state);
}

void DrainQuitMessage()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    {
    }
}
