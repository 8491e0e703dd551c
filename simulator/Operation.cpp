/*
 * Answers questions about operations from one constant table indexed by the enumeration's value.
 * The lookups by Operation do no range check, so they need a real enumerator.
 */
#include "Operation.h"

namespace sim
{

namespace
{

// A row must sit at its enumerator's position. A forgotten last row would still compile, with a
// null name that the searches then read.
struct OperationInfo
{
    const char* name;
    bool hasArgument;
    bool reachesDevice;
};

// In the order of the enumeration.
constexpr OperationInfo kOperations[kOperationCount] = {
    {"CreateModule", false, false}, {"CreateRuntime", false, false},
    {"Open", true, true},           {"Configure", true, true},
    {"GetDevice", false, true},     {"Close", true, true},
    {"Halt", true, true},           {"Scan", true, true},
    {"SelectTarget", true, true},   {"Activate", false, true},
    {"GetConfigValue", true, true}, {"ReadRaw", true, true},
    {"GetName", false, true},       {"Shutdown", false, false},
};

// Folds ASCII letters only, so matching does not depend on the locale.
wchar_t Lower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

const char* OperationName(Operation op)
{
    return kOperations[static_cast<int>(op)].name;
}

// The name needs no terminator. Both ends must be reached together: "open" matches "Open", but
// "Ope" stops at the n. On failure op is unchanged.
bool OperationFromName(const wchar_t* name, size_t length, Operation& op)
{
    for (int i = 0; i < kOperationCount; ++i)
    {
        const char* candidate = kOperations[i].name;
        size_t k = 0;
        while (k < length && candidate[k] != '\0' &&
               Lower(name[k]) == Lower(static_cast<wchar_t>(candidate[k])))
            ++k;
        if (k == length && candidate[k] == '\0')
        {
            op = static_cast<Operation>(i);
            return true;
        }
    }
    return false;
}

bool OperationHasArgument(Operation op)
{
    return kOperations[static_cast<int>(op)].hasArgument;
}

bool OperationReachesDevice(Operation op)
{
    return kOperations[static_cast<int>(op)].reachesDevice;
}

}  // namespace sim
