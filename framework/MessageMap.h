// Static message maps: a table per class, chained to the base class's table.
//
// Each entry names the message (and, for WM_COMMAND, the notification code
// and the control or command identifier) and a thunk that unpacks the
// message's parameters into the typed arguments of one handler. The thunk is
// a template instantiated with the handler's member pointer, so the compiler
// checks every handler's exact signature where the entry is written.
#pragma once

#include <windows.h>

#include <type_traits>

class CCmdTarget;

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;  // the window message; 0 ends the table
    UINT nCode;     // for WM_COMMAND: the notification code
    UINT nID;       // for WM_COMMAND: the control or command identifier
    // Calls the handler on the target and stores what it gives in *pResult.
    void (*pfnInvoke)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root of the chain
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Notification code of a command from a menu, an accelerator or the program.
#define CN_COMMAND 0

namespace afx_msgmap
{
template <class Member>
struct MemberTraits;
template <class Class, class Function>
struct MemberTraits<Function Class::*>
{
    using Owner = Class;
    using Signature = Function;
};

// The target as the class that declares the handler. ThisClass must derive
// from it, which the implicit conversion checks.
template <class ThisClass, auto Handler>
typename MemberTraits<decltype(Handler)>::Owner* Owner(CCmdTarget* pTarget)
{
    return static_cast<ThisClass*>(pTarget);
}

template <auto Handler, class Expected>
inline constexpr bool kHasSignature =
    std::is_same_v<typename MemberTraits<decltype(Handler)>::Signature, Expected>;

template <class ThisClass, auto Handler>
void Command(CCmdTarget* pTarget, WPARAM, LPARAM, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, void()>, "a command handler must be void ()");
    (Owner<ThisClass, Handler>(pTarget)->*Handler)();
    *pResult = 0;
}

template <class ThisClass, auto Handler>
void SysCommand(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, void(UINT, LPARAM)>,
                  "OnSysCommand must be void OnSysCommand(UINT nID, LPARAM lParam)");
    (Owner<ThisClass, Handler>(pTarget)->*Handler)(static_cast<UINT>(wParam), lParam);
    *pResult = 0;
}

template <class ThisClass, auto Handler>
void Paint(CCmdTarget* pTarget, WPARAM, LPARAM, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, void()>, "OnPaint must be void OnPaint()");
    (Owner<ThisClass, Handler>(pTarget)->*Handler)();
    *pResult = 0;
}

template <class ThisClass, auto Handler>
void QueryDragIcon(CCmdTarget* pTarget, WPARAM, LPARAM, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, HCURSOR()>,
                  "OnQueryDragIcon must be HCURSOR OnQueryDragIcon()");
    HCURSOR hCursor = (Owner<ThisClass, Handler>(pTarget)->*Handler)();
    *pResult = reinterpret_cast<LRESULT>(hCursor);
}

template <class ThisClass, auto Handler>
void QueryEndSession(CCmdTarget* pTarget, WPARAM, LPARAM, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, BOOL()>,
                  "OnQueryEndSession must be BOOL OnQueryEndSession()");
    *pResult = (Owner<ThisClass, Handler>(pTarget)->*Handler)();
}

template <class ThisClass, auto Handler>
void EndSession(CCmdTarget* pTarget, WPARAM wParam, LPARAM, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, void(BOOL)>,
                  "OnEndSession must be void OnEndSession(BOOL bEnding)");
    (Owner<ThisClass, Handler>(pTarget)->*Handler)(wParam != 0 ? TRUE : FALSE);
    *pResult = 0;
}

template <class ThisClass, auto Handler>
void Timer(CCmdTarget* pTarget, WPARAM wParam, LPARAM, LRESULT* pResult)
{
    static_assert(kHasSignature<Handler, void(UINT)>,
                  "OnTimer must be void OnTimer(UINT nIDEvent)");
    (Owner<ThisClass, Handler>(pTarget)->*Handler)(static_cast<UINT>(wParam));
    *pResult = 0;
}
}  // namespace afx_msgmap

// In the class declaration.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;                                              \
                                                                                                   \
private:

// In the class's source file: BEGIN_MESSAGE_MAP, the entries, END_MESSAGE_MAP.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                              \
    {                                                                                              \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                \
    {                                                                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static_assert(std::is_base_of_v<TheBaseClass, ThisClass>,                                  \
                      "a message map chains to a base class");                                     \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                          \
    {                                                                                              \
        0, 0, 0, nullptr                                                                           \
    }                                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, &entries[0]};                 \
    return &map;                                                                                   \
    }

#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), &afx_msgmap::Command<ThisClass, memberFxn>},
#define ON_BN_CLICKED(id, memberFxn)                                                               \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &afx_msgmap::Command<ThisClass, memberFxn>},
#define ON_WM_SYSCOMMAND()                                                                         \
    {WM_SYSCOMMAND, 0, 0, &afx_msgmap::SysCommand<ThisClass, &ThisClass::OnSysCommand>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &afx_msgmap::Paint<ThisClass, &ThisClass::OnPaint>},
#define ON_WM_QUERYDRAGICON()                                                                      \
    {WM_QUERYDRAGICON, 0, 0, &afx_msgmap::QueryDragIcon<ThisClass, &ThisClass::OnQueryDragIcon>},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, &afx_msgmap::Timer<ThisClass, &ThisClass::OnTimer>},
#define ON_WM_QUERYENDSESSION()                                                                    \
    {WM_QUERYENDSESSION, 0, 0,                                                                     \
     &afx_msgmap::QueryEndSession<ThisClass, &ThisClass::OnQueryEndSession>},
#define ON_WM_ENDSESSION()                                                                         \
    {WM_ENDSESSION, 0, 0, &afx_msgmap::EndSession<ThisClass, &ThisClass::OnEndSession>},
