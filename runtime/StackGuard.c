/* The stack protector's guard and its failure, for our shipped binaries, in
   place of GCC's libssp's: libssp fills the guard from CryptGenRandom in a
   constructor, which in the simulator DLL would load the crypto provider's
   DLLs under the loader lock, and in every program costs three DLL loads and
   about half a megabyte. The fortified C calls' checks (__memcpy_chk, ...)
   still come from libssp; they fail through __chk_fail, which is here too.

   The guard starts as the default security cookie of 32-bit images, and the
   load configuration's SecurityCookie (LoadConfig.c) points at it: Windows'
   loader (and Wine's) replaces that value with a random one as it maps the
   binary, before any of its code runs. Where a loader did not, the
   constructor below mixes one, as Microsoft's C runtime does. */
#include <windows.h>

#include <stdint.h>

#define DEFAULT_SECURITY_COOKIE 0xBB40E64Eu

uintptr_t __stack_chk_guard = DEFAULT_SECURITY_COOKIE;

/* Ends the process at once: the stack is not to be trusted, so no handler,
   message or unwinding runs. */
__attribute__((noreturn, no_stack_protector)) static void EndOverrun(void)
{
    TerminateProcess(GetCurrentProcess(), (UINT)STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

__attribute__((noreturn, no_stack_protector)) void __stack_chk_fail(void)
{
    EndOverrun();
}

__attribute__((noreturn, no_stack_protector)) void __chk_fail(void)
{
    EndOverrun();
}

/* Before any constructor of ours: nothing protected may be on the stack
   while the guard changes. */
__attribute__((constructor(101), no_stack_protector)) static void InitialiseGuard(void)
{
    if (__stack_chk_guard != DEFAULT_SECURITY_COOKIE)
        return;
    FILETIME now;
    LARGE_INTEGER counter;
    GetSystemTimeAsFileTime(&now);
    QueryPerformanceCounter(&counter);
    uintptr_t guard = now.dwLowDateTime ^ now.dwHighDateTime ^ GetCurrentProcessId() ^
                      GetCurrentThreadId() ^ GetTickCount() ^ (uintptr_t)counter.LowPart ^
                      (uintptr_t)counter.HighPart ^ (uintptr_t)&guard;
    if (guard == DEFAULT_SECURITY_COOKIE)
        guard ^= 0x5A5A5A5Au;
    __stack_chk_guard = guard;
}
