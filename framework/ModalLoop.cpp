// CDialog's modal loop: it runs until EndDialog, WM_QUIT, a failed queue or
// the window's end.
#include "Dialog.h"

#include "MessageLoopSteps.h"
#include "ThreadState.h"

namespace
{
bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// One more modal loop on the thread while it lives; only the outermost
// frees temporary wrappers, since a loop inside a handler runs while the
// handler may still hold one.
class ModalDepth
{
public:
    ModalDepth() : m_nDepth(AfxGetThreadState().modalLoopDepth) { ++m_nDepth; }
    ~ModalDepth() { --m_nDepth; }
    ModalDepth(const ModalDepth&) = delete;
    ModalDepth& operator=(const ModalDepth&) = delete;

    bool IsOutermost() const { return m_nDepth == 1; }

private:
    int& m_nDepth;
};
}  // namespace

int CDialog::RunModalLoop()
{
    const ModalDepth depth;
    MSG msg;
    while (m_bContinueModal)
    {
        if (depth.IsOutermost())
            AfxDeleteTempObjects();
        BOOL bResult = ::GetMessageA(&msg, nullptr, 0, 0);
        if (bResult == -1)
        {
            m_nModalResult = -1;  // the queue itself failed: end rather than spin
            break;
        }
        if (bResult == 0)
        {
            // WM_QUIT ends this loop; the loops outside it must see it too.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_nModalResult = -1;
            break;
        }
        if (AfxPreTranslateMessage(m_hWnd, &msg))
            continue;
        // Only input goes to the dialog manager: for anything else it would
        // do no more than dispatch, after running the thread's message
        // filters (our help-key hook among them), which under Wine costs
        // round trips to the server for every paint and timer message.
        if (m_hWnd != nullptr && IsInputMessage(msg.message) && ::IsDialogMessageA(m_hWnd, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    m_bContinueModal = false;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    if (!m_bContinueModal)
        return;
    m_nModalResult = nResult;
    m_bContinueModal = false;
    // Wakes the loop if it is waiting.
    ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
}
