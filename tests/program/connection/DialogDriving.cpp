/*
 * Builds UiScript steps for the dialog tests and answers their questions about focus, text and the
 * call log. The step builders return the script they were given, so calls chain, and their lambdas
 * hold the dialog by reference, so it must outlive the run. Focus changes go through EnsureActive
 * first; log queries read CallLog's entries afresh at each call.
 */
#include "DialogDriving.h"

#include "CallLog.h"
#include "MessageBoxProbe.h"

#include <algorithm>

UiScript& WaitUntilShown(UiScript& script, ExampleDlgUnderTest& dlg)
{
    return script.Wait("the dialog is shown",
                       [&dlg] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); });
}

UiScript& DismissMessageBox(UiScript& script, ExampleDlgUnderTest& dlg, const std::string& what)
{
    // Waiting for the box to go keeps later steps from taking it for a new one.
    return script.Wait("message box: " + what, [] { return !ThreadMessageBoxes().empty(); })
        .Do("log and dismiss: " + what, [&dlg] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("message box gone: " + what, [] { return ThreadMessageBoxes().empty(); });
}

UiScript& WaitForLogEntry(UiScript& script, const std::string& entry, int nTimes)
{
    return script.Wait("log: " + entry, [entry, nTimes] { return LogCount(entry) >= nTimes; });
}

namespace
{
bool FocusIsInside(HWND hTop)
{
    HWND hFocus = ::GetFocus();
    return hFocus != nullptr && (hFocus == hTop || ::IsChild(hTop, hFocus));
}
}  // namespace

bool EnsureActive(HWND hTop)
{
    if (FocusIsInside(hTop))
        return true;
    ::SetForegroundWindow(hTop);
    // Windows may refuse the foreground request, so activation within the thread is tried next;
    // the focus itself decides the result.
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

std::string FullItemText(HWND hDialog, int nID)
{
    HWND hControl = ::GetDlgItem(hDialog, nID);
    const int nLength = ::GetWindowTextLengthA(hControl);
    // One character more for the terminator; a missing control has length 0 and comes back as an
    // empty string.
    std::string text(static_cast<size_t>(nLength) + 1, '\0');
    const int nCopied = ::GetWindowTextA(hControl, &text[0], nLength + 1);
    text.resize(static_cast<size_t>(nCopied > 0 ? nCopied : 0));
    return text;
}

int LogCount(const std::string& entry)
{
    const auto& entries = CallLog::Get().Entries();
    return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
}

std::vector<std::string> LogFrom(size_t nFrom)
{
    const auto& entries = CallLog::Get().Entries();
    // A mark equal to the log's length means nothing was logged since.
    if (nFrom >= entries.size())
        return {};
    return std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(nFrom), entries.end());
}

std::vector<std::string> LogFiltered(const std::vector<std::string>& prefixes, size_t nFrom)
{
    std::vector<std::string> result;
    for (const std::string& entry : LogFrom(nFrom))
    {
        for (const std::string& prefix : prefixes)
        {
            if (entry.compare(0, prefix.size(), prefix) == 0)
            {
                result.push_back(entry);
                // An entry that fits two prefixes is still listed once.
                break;
            }
        }
    }
    return result;
}
