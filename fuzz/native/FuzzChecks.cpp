/*
 * Stops the fuzzer at the first refusal whose reason is empty or unprintable; accepted input is
 * not checked.
 */
#include "FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

void CheckReason(bool accepted, const std::string& reason)
{
    if (accepted)
        return;
    if (reason.empty())
    {
        std::fprintf(stderr, "refused without a reason\n");
        std::abort();
    }
    for (char c : reason)
    {
        // Line breaks fail too, and bytes above 0x7E fail whether char is signed or not.
        if (c < 0x20 || c > 0x7E)
        {
            std::fprintf(stderr, "the reason holds byte 0x%02X: %s\n",
                         static_cast<unsigned>(static_cast<unsigned char>(c)), reason.c_str());
            std::abort();
        }
    }
}
