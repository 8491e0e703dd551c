// The text of DUVANTEL_SIM_SEED: decimal, or hex after 0x, up to 64 bits.
#pragma once

#include <cstdint>
#include <string>

namespace sim
{

// False when the text is not such a number, or one of more than 64 bits;
// seed is then left as it was.
bool ParseSeed(const std::wstring& text, std::uint64_t& seed);

// Why a text is refused, as the trace says it: "<text>" is not a number
// ..., or is out of range ...
std::string SeedError(const std::wstring& text);

}  // namespace sim
