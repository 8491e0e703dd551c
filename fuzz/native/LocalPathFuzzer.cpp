// The path rule of the files that the simulator's settings name
// (simulator/LocalPath.cpp): the input, two bytes a UTF-16 unit, as the
// text of DUVANTEL_SIM_TRACE or of replay=FILE. A refusal has a reason of
// one line of plain ASCII; an accepted path is one Windows opens as a file
// on a drive letter, with nothing that could make it mean another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzChecks.h"
#include "simulator/LocalPath.h"

namespace
{

bool Accepted(const std::wstring& path)
{
    if (path.size() < 4 || path.size() > 259 || path[1] != L':' || path[2] != L'\\')
        return false;
    if (path.find(L"\\\\") != std::wstring::npos || path.find(L'/') != std::wstring::npos ||
        path.find(L':', 2) != std::wstring::npos || path.back() == L'\\')
        return false;
    for (size_t begin = 3; begin <= path.size();)
    {
        size_t end = path.find(L'\\', begin);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring component = path.substr(begin, end - begin);
        if (component.empty() || component == L"." || component == L".." ||
            component.back() == L'.' || component.back() == L' ')
            return false;
        begin = end + 1;
    }
    for (wchar_t c : path)
    {
        if (c < 0x20)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    std::wstring path;
    std::string reason;
    const bool accepted = sim::LocalPath(text, path, reason);
    CheckReason(accepted, reason);
    if (accepted && !Accepted(path))
        std::abort();
    return 0;
}
