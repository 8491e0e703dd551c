// A program that makes the heap fault it is asked for, for the test of the
// heap checking that the tests run with: each fault must be reported, and a
// run without one must not be. It allocates as our code does, through the C
// runtime. The pointers, sizes and writes are volatile so that the compiler
// neither drops them nor warns of the faults made here on purpose.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr std::size_t kBlockSize = 24;

void FreeTwice()
{
    void* volatile block = std::malloc(kBlockSize);
    std::free(block);
    std::free(block);
}

void FreeInsideABlock()
{
    volatile std::size_t offset = 8;
    char* volatile block = static_cast<char*>(std::malloc(kBlockSize));
    std::free(block + offset);
}

// Allocations, writes and frees as a sound program makes them.
void AllocateSoundly()
{
    for (int i = 0; i < 100; ++i)
    {
        char* volatile block = static_cast<char*>(std::malloc(kBlockSize));
        volatile char* pByte = block;
        for (std::size_t n = 0; n < kBlockSize; ++n)
            pByte[n] = 'x';
        std::free(block);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    const struct
    {
        const char* pszName;
        void (*pMake)();
    } faults[] = {
        {"none", AllocateSoundly}, {"double-free", FreeTwice}, {"free-inside", FreeInsideABlock}};
    for (const auto& fault : faults)
    {
        if (argc == 2 && std::strcmp(argv[1], fault.pszName) == 0)
        {
            fault.pMake();
            std::printf("heap_fault: %s made\n", fault.pszName);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: heap_fault none|double-free|free-inside\n");
    return 2;
}
