/* The load configuration of a 32-bit binary of ours, as Windows' loader
   reads it (the PE format's IMAGE_LOAD_CONFIG_DIRECTORY32, up to the
   SafeSEH fields: 72 bytes). GNU ld does not point the optional header's
   load-configuration directory at it; tools/devtools/set-load-config does
   that after the link (cmake/Hardening.cmake).

   DUVANTEL_DEPENDENT_LOAD_FLAGS, which the build defines
   (runtime/CMakeLists.txt): where the loader looks for the binary's
   static imports that are not KnownDLLs (Windows 10 1607 and later): 0x800,
   LOAD_LIBRARY_SEARCH_SYSTEM32, keeps a DLL planted beside a program in a
   download folder from being loaded instead of the system's.

   The security cookie is GCC's stack protector's guard, __stack_chk_guard
   (StackGuard.c), which the loader fills with a random value. No SafeSEH
   table: the binaries register no SEH handler and are marked
   NO_SEH. */
#include <stdint.h>

struct LoadConfig32
{
    uint32_t size;
    uint32_t timeDateStamp;
    uint16_t majorVersion;
    uint16_t minorVersion;
    uint32_t globalFlagsClear;
    uint32_t globalFlagsSet;
    uint32_t criticalSectionDefaultTimeout;
    uint32_t deCommitFreeBlockThreshold;
    uint32_t deCommitTotalFreeThreshold;
    uint32_t lockPrefixTable;
    uint32_t maximumAllocationSize;
    uint32_t virtualMemoryThreshold;
    uint32_t processHeapFlags;
    uint32_t processAffinityMask;
    uint16_t csdVersion;
    uint16_t dependentLoadFlags;
    uint32_t editList;
    void* securityCookie;  /* an address: relocated with the image */
    uint32_t seHandlerTable;
    uint32_t seHandlerCount;
};

extern uintptr_t __stack_chk_guard;

_Static_assert(sizeof(void*) == 4, "the load configuration of a 32-bit binary");
_Static_assert(sizeof(struct LoadConfig32) == 72, "the 32-bit load configuration is 72 bytes");
_Static_assert(__builtin_offsetof(struct LoadConfig32, dependentLoadFlags) == 0x36,
               "DependentLoadFlags sits at 0x36");

/* The name the PE format gives it (the linker adds the leading underscore
   of 32-bit C names: __load_config_used); const, so it lands in .rdata. */
const struct LoadConfig32 _load_config_used = {
    .size = sizeof(struct LoadConfig32),
    .dependentLoadFlags = DUVANTEL_DEPENDENT_LOAD_FLAGS,
    .securityCookie = &__stack_chk_guard,
};
