#include "Recording.h"

#include <oleauto.h>

#include "SystemText.h"

namespace
{
// '"' and '\' escaped with '\', everything outside printable ASCII (an
// embedded NUL included) as \uXXXX of its UTF-16 unit.
std::string QuotedName(const wchar_t* pszName, size_t nLength)
{
    std::string text = "\"";
    for (size_t i = 0; i < nLength; ++i)
    {
        const wchar_t c = pszName[i];
        if (c == L'"' || c == L'\\')
        {
            text += '\\';
            text += static_cast<char>(c);
        }
        else if (c >= 0x20 && c < 0x7F)
        {
            text += static_cast<char>(c);
        }
        else
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            text += escape;
        }
    }
    return text + "\"";
}
}  // namespace

Recording::~Recording()
{
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
}

bool Recording::Open(const std::string& strPath, std::string& strError)
{
    m_pFile = std::fopen(strPath.c_str(), "w");
    if (m_pFile == nullptr)
    {
        strError = "cannot write the recording \"" + strPath + "\"";
        return false;
    }
    Line("duvantel-recording 1");
    Line("# What a Duvantel module answered to DuvantelCheck; the device simulator answers it again "
         "with DUVANTEL_SIM_FAULTS=replay=FILE.");
    return true;
}

void Recording::Name(BSTR bstrName)
{
    if (bstrName == nullptr)
        Line("name null");
    else
        Line("name " + QuotedName(bstrName, ::SysStringLen(bstrName)));
}

void Recording::Scan(const VARIANT& var)
{
    if (var.vt != VT_BSTR)
    {
        Line("scan none");
        return;
    }
    if (var.bstrVal == nullptr)
    {
        Line("scan null");
        return;
    }
    std::string line = "scan";
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(var.bstrVal);
    const UINT cb = ::SysStringByteLen(var.bstrVal);
    for (UINT i = 0; i < cb; ++i)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", pBytes[i]);
        line += hex;
    }
    Line(line);
}

void Recording::Limit(LONG nValue, float fLimit)
{
    Line("limit " + std::to_string(nValue) + " " + FloatText(fLimit));
}

void Recording::Reading(DWORD nMs, LONG nRegister, HRESULT hr, USHORT nRaw)
{
    std::string line = "reading " + std::to_string(nMs) + " " + std::to_string(nRegister) + " ";
    line += FAILED(hr) ? "fail " + HexResult(hr) : std::to_string(nRaw);
    Line(line);
}

void Recording::Failure(const char* pszOperation, bool bHasArgument, LONG nArgument, HRESULT hr)
{
    std::string line = std::string("fail ") + pszOperation;
    if (bHasArgument)
        line += "(" + std::to_string(nArgument) + ")";
    Line(line + " " + HexResult(hr));
}

bool Recording::Close()
{
    if (m_pFile == nullptr)
        return true;
    const bool bClosed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    return bClosed && !m_bWriteFailed;
}

void Recording::Line(const std::string& line)
{
    if (m_pFile != nullptr && std::fprintf(m_pFile, "%s\n", line.c_str()) < 0)
        m_bWriteFailed = true;
}
