#include "device/AnsiName.h"

#include <string>

// The buffer is sized by what the conversion says it needs, so characters of
// more than two bytes (as under the UTF-8 code page) do not make the name
// vanish.
void AppendAnsiName(CString& strText, BSTR bstrName)
{
    if (bstrName == nullptr)
        return;
    const int cbNeeded = ::WideCharToMultiByte(CP_ACP, 0, bstrName, -1, nullptr, 0, nullptr,
                                               nullptr);
    if (cbNeeded <= 0)
        return;
    std::string buffer(static_cast<size_t>(cbNeeded), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, bstrName, -1, &buffer[0], cbNeeded, nullptr, nullptr) <= 0)
        return;
    strText += buffer.c_str();
}
