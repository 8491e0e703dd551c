/*
 * Builds script steps that wait for a window, a message box or a log entry, and handles focus on
 * the test's own thread. The conditions run later, while the script is driven, so a dialog
 * captured by reference must outlive the script.
 */
#include "DialogDriving.h"

#include "CallLog.h"
#include "MessageBoxProbe.h"

UiScript& WaitUntilShown(UiScript& script, ExampleDlgUnderTest& dlg)
{
    return script.Wait("the dialog is shown",
                       [&dlg] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); });
}

UiScript& DismissMessageBox(UiScript& script, ExampleDlgUnderTest& dlg, const std::string& what)
{
    return script.Wait("message box: " + what, [] { return !ThreadMessageBoxes().empty(); })
        .Do("log and dismiss: " + what, [&dlg] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("message box gone: " + what, [] { return ThreadMessageBoxes().empty(); });
}

UiScript& WaitForLogEntry(UiScript& script, const std::string& entry, int nTimes)
{
    // The entry is captured by value, since the caller's string may be gone when the condition is
    // evaluated.
    return script.Wait("log: " + entry, [entry, nTimes] { return LogCount(entry) >= nTimes; });
}

namespace
{
bool FocusIsInside(HWND hTop)
{
    // GetFocus sees the calling thread's focus only, so it is null while another thread's window
    // has it.
    HWND hFocus = ::GetFocus();
    return hFocus != nullptr && (hFocus == hTop || ::IsChild(hTop, hFocus));
}
}  // namespace

bool EnsureActive(HWND hTop)
{
    if (FocusIsInside(hTop))
        return true;
    ::SetForegroundWindow(hTop);
    // Windows may refuse the foreground change; activating the window within this thread can still
    // bring the focus back.
    if (!FocusIsInside(hTop))
        ::SetActiveWindow(hTop);
    return FocusIsInside(hTop);
}

int FocusedControlActive(HWND hDialog)
{
    EnsureActive(hDialog);
    return FocusedControl(hDialog);
}

void FocusControl(HWND hDialog, int nID)
{
    EnsureActive(hDialog);
    ::SetFocus(::GetDlgItem(hDialog, nID));
}

int LogCount(const std::string& entry)
{
    return CallLog::Get().Count(entry);
}

std::vector<std::string> LogFrom(size_t nFrom)
{
    return CallLog::Get().From(nFrom);
}

std::vector<std::string> LogFiltered(const std::vector<std::string>& prefixes, size_t nFrom)
{
    return CallLog::Get().Filtered(prefixes, nFrom);
}
