#include "ThreadState.h"

namespace
{
void WINAPI FreeThreadState(void* pState)
{
    delete static_cast<AFX_THREAD_STATE*>(pState);
}

// Allocated on first use; a plain constant-initialised variable, so that no
// guard of the runtime's is needed.
LONG stateSlot = static_cast<LONG>(FLS_OUT_OF_INDEXES);

DWORD StateSlot()
{
    if (stateSlot != static_cast<LONG>(FLS_OUT_OF_INDEXES))
        return static_cast<DWORD>(stateSlot);
    const DWORD nSlot = ::FlsAlloc(&FreeThreadState);
    if (nSlot == FLS_OUT_OF_INDEXES)
        return nSlot;
    // Another thread may have been first.
    if (::InterlockedCompareExchange(&stateSlot, static_cast<LONG>(nSlot),
                                     static_cast<LONG>(FLS_OUT_OF_INDEXES)) !=
        static_cast<LONG>(FLS_OUT_OF_INDEXES))
        ::FlsFree(nSlot);
    return static_cast<DWORD>(stateSlot);
}
}  // namespace

AFX_THREAD_STATE::AFX_THREAD_STATE() = default;

AFX_THREAD_STATE::~AFX_THREAD_STATE() = default;

AFX_THREAD_STATE& AfxGetThreadState()
{
    const DWORD nSlot = StateSlot();
    if (nSlot == FLS_OUT_OF_INDEXES)
    {
        // No slot to be had: one state for the process, never freed.
        static AFX_THREAD_STATE* pShared = new AFX_THREAD_STATE;
        return *pShared;
    }
    auto* pState = static_cast<AFX_THREAD_STATE*>(::FlsGetValue(nSlot));
    if (pState == nullptr)
    {
        pState = new AFX_THREAD_STATE;
        ::FlsSetValue(nSlot, pState);
    }
    return *pState;
}
