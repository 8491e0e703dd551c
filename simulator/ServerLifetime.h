// What DllCanUnloadNow answers from: the number of live objects (class
// factories included) and of server locks taken through
// IClassFactory::LockServer.
#pragma once

#include <windows.h>

namespace sim
{

void ObjectCreated();
void ObjectDestroyed();
LONG LiveObjects();

void AddServerLock();
// False when there was no lock to remove; the count never goes below zero.
bool RemoveServerLock();
LONG ServerLocks();

void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

// The kinds of simulator object. Each kind numbers its objects from 1, for
// the trace names.
enum class ObjectKind
{
    Factory,
    Module,
    Device,  // with or without identity
    Runtime,
};

// The reference count of one simulator object, with its trace name
// ("Module#1") and its share of the live-object count. Every change of the
// count is traced with the count that results.
class TracedRefCount
{
public:
    // The object starts with one reference, its creator's, and the next
    // number of its kind.
    explicit TracedRefCount(ObjectKind kind);
    ~TracedRefCount();
    TracedRefCount(const TracedRefCount&) = delete;
    TracedRefCount& operator=(const TracedRefCount&) = delete;

    ULONG AddRef();
    // Returns the count that results; the owner deletes itself at 0.
    ULONG Release();
    const char* Name() const { return m_name; }

private:
    LONG m_refs = 1;
    char m_name[32];
};

// Traces a QueryInterface answer, and gives the result to return.
HRESULT TraceQueryInterface(const TracedRefCount& ref, REFIID iid, HRESULT hr);

}  // namespace sim
