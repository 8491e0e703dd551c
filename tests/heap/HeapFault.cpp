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

// Byte by byte: a write to a block that is freed next is otherwise dropped.
void Fill(char* pBlock, std::size_t nBytes)
{
    volatile char* pByte = pBlock;
    for (std::size_t i = 0; i < nBytes; ++i)
        pByte[i] = 'x';
}

void FreeTwice()
{
    void* volatile block = std::malloc(kBlockSize);
    std::free(block);
    std::free(block);
}

void WritePastTheEnd()
{
    volatile std::size_t size = kBlockSize;
    char* volatile block = static_cast<char*>(std::malloc(size));
    Fill(block, size + 8);
    std::free(block);
}

void WriteAfterFree()
{
    char* volatile block = static_cast<char*>(std::malloc(kBlockSize));
    std::free(block);
    Fill(block, kBlockSize);
    std::free(std::malloc(kBlockSize));
}

// Allocations and frees as a sound program makes them.
void AllocateSoundly()
{
    for (int i = 0; i < 100; ++i)
    {
        char* volatile block = static_cast<char*>(std::malloc(kBlockSize));
        Fill(block, kBlockSize);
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
    } faults[] = {{"none", AllocateSoundly},
                  {"double-free", FreeTwice},
                  {"overrun", WritePastTheEnd},
                  {"write-after-free", WriteAfterFree}};
    for (const auto& fault : faults)
    {
        if (argc == 2 && std::strcmp(argv[1], fault.pszName) == 0)
        {
            fault.pMake();
            std::printf("heap_fault: %s made\n", fault.pszName);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: heap_fault none|double-free|overrun|write-after-free\n");
    return 2;
}
