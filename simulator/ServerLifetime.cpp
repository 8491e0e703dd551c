/*
 * Keeps the process-wide counts that decide whether the DLL may unload, and the traced reference
 * count that each simulator object carries. A TracedRefCount adds its object to the live count
 * when constructed and takes it off when destroyed, so the count follows object lifetime and not
 * references. The counters change only through interlocked calls and need no lock.
 */
#include "ServerLifetime.h"

#include <cstdio>

#include "Trace.h"

namespace sim
{

namespace
{

LONG g_objects = 0;
LONG g_locks = 0;
HINSTANCE g_instance = nullptr;

}  // namespace

void ObjectCreated()
{
    InterlockedIncrement(&g_objects);
}

void ObjectDestroyed()
{
    InterlockedDecrement(&g_objects);
}

LONG LiveObjects()
{
    // Exchanging 0 for 0 never changes the value; it is used as an atomic read.
    return InterlockedCompareExchange(&g_objects, 0, 0);
}

void AddServerLock()
{
    InterlockedIncrement(&g_locks);
}

bool RemoveServerLock()
{
    for (;;)
    {
        LONG locks = InterlockedCompareExchange(&g_locks, 0, 0);
        if (locks <= 0)
            return false;
        // Succeeds only if no other thread changed the count since it was read. When two threads
        // both read 1, one stores 0; the other fails here, reads 0 on the next round and returns
        // false.
        if (InterlockedCompareExchange(&g_locks, locks - 1, locks) == locks)
            return true;
    }
}

LONG ServerLocks()
{
    return InterlockedCompareExchange(&g_locks, 0, 0);
}

void SetModuleInstance(HINSTANCE instance)
{
    g_instance = instance;
}

HINSTANCE ModuleInstance()
{
    return g_instance;
}

namespace
{

struct KindSerial
{
    const char* name;
    LONG serial;  // the number of the kind's last object
};

// In the order of ObjectKind.
KindSerial g_kinds[] = {{"Factory", 0}, {"Module", 0}, {"Device", 0}, {"Runtime", 0}};

}  // namespace

TracedRefCount::TracedRefCount(ObjectKind kind)
{
    // The kind is used as an index, so a new ObjectKind needs its entry in g_kinds at the same
    // position.
    KindSerial& counted = g_kinds[static_cast<int>(kind)];
    std::snprintf(m_name, sizeof m_name, "%s#%ld", counted.name,
                  static_cast<long>(InterlockedIncrement(&counted.serial)));
    ObjectCreated();
    Trace("%s created", m_name);
}

TracedRefCount::~TracedRefCount()
{
    Trace("%s destroyed", m_name);
    ObjectDestroyed();
}

ULONG TracedRefCount::AddRef()
{
    // The interlocked result is kept, since reading m_refs again could show another thread's
    // change.
    LONG refs = InterlockedIncrement(&m_refs);
    Trace("%s AddRef -> %ld", m_name, static_cast<long>(refs));
    return static_cast<ULONG>(refs);
}

ULONG TracedRefCount::Release()
{
    LONG refs = InterlockedDecrement(&m_refs);
    Trace("%s Release -> %ld", m_name, static_cast<long>(refs));
    return static_cast<ULONG>(refs);
}

HRESULT TraceQueryInterface(const TracedRefCount& ref, REFIID iid, HRESULT hr)
{
    Trace("%s QueryInterface(%s) -> %s", ref.Name(), InterfaceText(iid).text, HresultText(hr).text);
    return hr;
}

}  // namespace sim
