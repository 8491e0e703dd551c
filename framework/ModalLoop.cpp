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

// The loop looks at m_bContinueModal after every message it dispatches and
// after every message sent to the thread from outside: such a message is
// handled inside the call that takes messages from the queue, and what its
// handler starts (a component call that runs the message loop, with a
// Close dispatched there) may end the dialog without anything being left in
// the queue for GetMessage to return; so the loop never blocks in
// GetMessage, but takes what is there with PeekMessage (which handles the
// sent messages and returns) and waits only when the dialog still runs.
int CDialog::RunModalLoop()
{
    const ModalDepth depth;
    MSG msg;
    while (m_bContinueModal)
    {
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // PeekMessage ran the sent messages' handlers, which may end it.
            // cppcheck-suppress knownConditionTrueFalse
            if (!m_bContinueModal)
                break;
            if (depth.IsOutermost())
                AfxDeleteTempObjects();
            // No handles: it waits for messages alone.
            // cppcheck-suppress nullPointer
            if (::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT,
                                              MWMO_INPUTAVAILABLE) == WAIT_FAILED)
            {
                m_nModalResult = -1;  // the queue itself failed: end rather than spin
                break;
            }
            continue;
        }
        if (msg.message == WM_QUIT)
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

// The loop sees the end after the handler that ends it returns, wherever
// that handler was dispatched: it needs no message to wake it.
void CDialog::EndDialog(int nResult)
{
    if (!m_bContinueModal)
        return;
    m_nModalResult = nResult;
    m_bContinueModal = false;
}
