// A recording (replay=FILE), as its bytes are read from the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzChecks.h"
#include "simulator/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sim::FaultPlan plan;
    std::string reason;
    std::string text(reinterpret_cast<const char*>(data), size);
    bool accepted = sim::ParseRecording(text, "fuzz.rec", plan, reason);
    CheckReason(accepted, reason);
    return 0;
}
