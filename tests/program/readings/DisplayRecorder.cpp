/*
 * Puts hooks in front of four user32 functions, so that tests can see what the program does with
 * its timer, value fields and bars. Each hook first sorts out calls that do not concern the main
 * dialog and hands them to the original function. For the others it writes a log entry, keeps the
 * last value sent per control, or both, and then passes the call on or answers it itself, as the
 * recorder's switches say. The hooks are plain functions without a context, so they find their
 * recorder through one global pointer, which allows one recorder at a time.
 */
#include "DisplayRecorder.h"

#include "CallLog.h"

#include "resource.h"

#include <commctrl.h>

#include <string>

namespace
{
DisplayRecorder* activeRecorder = nullptr;

// The names that appear in log entries, which tests compare as text; a control not listed here
// still gets a distinct name from its number.
std::string ControlName(int nID)
{
    switch (nID)
    {
    case IDC_TOBJ1_BAR: return "Tobj1 bar";
    case IDC_TOBJ1_VALUE: return "Tobj1 value";
    case IDC_TOBJ1_MIN: return "Tobj1 min";
    case IDC_TOBJ1_MAX: return "Tobj1 max";
    case IDC_TAMB_BAR: return "Tamb bar";
    case IDC_TAMB_VALUE: return "Tamb value";
    case IDC_TAMB_MIN: return "Tamb min";
    case IDC_TAMB_MAX: return "Tamb max";
    case IDC_START: return "Start";
    case IDC_STATUS: return "Status";
    default: return Printf("control %d", nID);
    }
}
}  // namespace

// The replacements, with access to the active recorder.
struct DisplayRecorderHooks
{
    // Read through the pointer on every call, so the recorder can be built before the dialog
    // exists and follows it when the test sets or clears the handle.
    static HWND MainDialog() { return activeRecorder ? *activeRecorder->m_phMainDialog : nullptr; }

    static std::string WindowName(HWND hWnd)
    {
        if (hWnd != nullptr && hWnd == MainDialog())
            return "main dialog";
        if (hWnd != nullptr && ::GetParent(hWnd) == MainDialog())
            return ControlName(::GetDlgCtrlID(hWnd));
        return Printf("window %p", static_cast<void*>(hWnd));
    }

    static UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nID, UINT nElapse, TIMERPROC pfn)
    {
        auto* pOriginal = reinterpret_cast<decltype(&::SetTimer)>(activeRecorder->m_setTimer->Original());
        // SetTimer accepts a null window, and MainDialog() is null while no dialog is known;
        // without the null test such a timer would be taken for the dialog's.
        if (hWnd == nullptr || hWnd != MainDialog())
            return pOriginal(hWnd, nID, nElapse, pfn);
        CallLog::Get().Add(Printf("SetTimer(%s, %u, %u, %s)", WindowName(hWnd).c_str(),
                                  static_cast<unsigned>(nID), nElapse,
                                  pfn ? "a callback" : "no callback"));
        if (activeRecorder->realTimer)
            return pOriginal(hWnd, nID, nElapse, pfn);
        // No timer is created; the program gets the result the test chose, and 0 looks to it like
        // a failed SetTimer.
        return activeRecorder->timerResult;
    }

    static BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR nID)
    {
        auto* pOriginal =
            reinterpret_cast<decltype(&::KillTimer)>(activeRecorder->m_killTimer->Original());
        if (hWnd != nullptr && hWnd == MainDialog())
            CallLog::Get().Add(Printf("KillTimer(%s, %u)", WindowName(hWnd).c_str(),
                                      static_cast<unsigned>(nID)));
        // Passed on even where SetTimer was answered by the hook and no real timer exists.
        return pOriginal(hWnd, nID);
    }

    static LRESULT WINAPI SendMessageA(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pOriginal =
            reinterpret_cast<decltype(&::SendMessageA)>(activeRecorder->m_sendMessage->Original());
        const bool bBar = (nMsg == PBM_SETRANGE32 || nMsg == PBM_SETPOS) && hWnd != nullptr &&
                          ::GetParent(hWnd) == MainDialog();
        // Kept whether or not recordDisplay is set, so a test can switch the log off and still
        // check the last position.
        if (bBar && nMsg == PBM_SETPOS)
            activeRecorder->sentPositions[::GetDlgCtrlID(hWnd)] = static_cast<int>(wParam);
        if (bBar && activeRecorder->recordDisplay)
        {
            // Signed, as the program passes them.
            if (nMsg == PBM_SETRANGE32)
                CallLog::Get().Add(Printf("PBM_SETRANGE32(%s, %d, %d)", WindowName(hWnd).c_str(),
                                          static_cast<int>(wParam), static_cast<int>(lParam)));
            else if (nMsg == PBM_SETPOS)
                CallLog::Get().Add(Printf("PBM_SETPOS(%s, %d%s)", WindowName(hWnd).c_str(),
                                          static_cast<int>(wParam),
                                          lParam == 0 ? "" : ", lParam not 0"));
        }
        // Stands in for the control's answer, so with passDisplayOn off PBM_SETPOS does not return
        // the previous position.
        if (bBar && !activeRecorder->passDisplayOn)
            return 0;
        return pOriginal(hWnd, nMsg, wParam, lParam);
    }

    static BOOL WINAPI SetDlgItemTextA(HWND hDialog, int nID, LPCSTR pszText)
    {
        auto* pOriginal = reinterpret_cast<decltype(&::SetDlgItemTextA)>(
            activeRecorder->m_setDlgItemText->Original());
        if (hDialog == nullptr || hDialog != MainDialog())
            return pOriginal(hDialog, nID, pszText);
        // A std::string cannot be built from a null pointer, and this text keeps such a call apart
        // from one that sends an empty string.
        const std::string text = pszText ? pszText : "(null)";
        activeRecorder->sentTexts[nID] = text;
        if (activeRecorder->recordDisplay)
            CallLog::Get().Add(Printf("SetDlgItemText(%s, \"%s\")", ControlName(nID).c_str(), text.c_str()));
        // Reports success, so the program carries on as if the control had taken the text.
        if (!activeRecorder->passDisplayOn)
            return TRUE;
        return pOriginal(hDialog, nID, pszText);
    }
};

DisplayRecorder::DisplayRecorder(HWND* phMainDialog) : m_phMainDialog(phMainDialog)
{
    // Set before the first patch, because a hook uses this pointer without a test as soon as a
    // call reaches it.
    activeRecorder = this;
    m_setTimer = std::make_unique<ImportPatch>("user32.dll", "SetTimer",
                                               reinterpret_cast<void*>(&DisplayRecorderHooks::SetTimer));
    m_killTimer = std::make_unique<ImportPatch>(
        "user32.dll", "KillTimer", reinterpret_cast<void*>(&DisplayRecorderHooks::KillTimer));
    m_sendMessage = std::make_unique<ImportPatch>(
        "user32.dll", "SendMessageA", reinterpret_cast<void*>(&DisplayRecorderHooks::SendMessageA));
    m_setDlgItemText = std::make_unique<ImportPatch>(
        "user32.dll", "SetDlgItemTextA",
        reinterpret_cast<void*>(&DisplayRecorderHooks::SetDlgItemTextA));
}

DisplayRecorder::~DisplayRecorder()
{
    // Taken down in the reverse order of the constructor, with the global pointer cleared last,
    // since a hook still in place would go through it.
    m_setDlgItemText.reset();
    m_sendMessage.reset();
    m_killTimer.reset();
    m_setTimer.reset();
    activeRecorder = nullptr;
}

// True only if all four patches took hold; with one missing, the calls to that function would go
// by unrecorded and a test could draw wrong conclusions from the log.
bool DisplayRecorder::Installed() const
{
    return m_setTimer->Installed() && m_killTimer->Installed() && m_sendMessage->Installed() &&
           m_setDlgItemText->Installed();
}
