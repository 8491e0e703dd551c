// The fault text, as the DLL reads it from DUVANTEL_SIM_FAULTS: the input is
// taken as UTF-8 (how tools/run and a shell pass it) and made UTF-16, as
// the environment reaches the DLL; a byte that is not UTF-8 becomes U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzChecks.h"
#include "simulator/FaultPlan.h"

namespace
{

// The code point at data[at], advancing at; U+FFFD for a bad sequence.
std::uint32_t NextCodePoint(const std::uint8_t* data, std::size_t size, std::size_t& at)
{
    std::uint8_t lead = data[at++];
    if (lead < 0x80)
        return lead;
    std::size_t length = lead >= 0xF0 && lead < 0xF5   ? 3
                         : lead >= 0xE0 && lead < 0xF0 ? 2
                         : lead >= 0xC2 && lead < 0xE0 ? 1
                                                       : 0;
    std::uint32_t code = lead & (0x3Fu >> length);
    if (length == 0 || at + length > size)
        return 0xFFFD;
    for (std::size_t k = 0; k < length; ++k)
    {
        if ((data[at + k] & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (data[at + k] & 0x3Fu);
    }
    at += length;
    return code;
}

std::wstring Utf16(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    for (std::size_t at = 0; at < size;)
    {
        std::uint32_t code = NextCodePoint(data, size, at);
        if (code >= 0x10000 && code <= 0x10FFFF)
        {
            code -= 0x10000;
            text += static_cast<wchar_t>(0xD800 + (code >> 10));
            text += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        }
        else
        {
            text += static_cast<wchar_t>(code);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sim::FaultPlan plan;
    std::string reason;
    bool accepted = sim::ParseFaults(Utf16(data, size), plan, reason);
    CheckReason(accepted, reason);
    return 0;
}
