#include "AfxString.h"

#include "NumberText.h"
#include "WinApp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CString::CString(LPCSTR lpsz) : m_text(lpsz ? lpsz : "")
{
}

CString& CString::operator=(LPCSTR lpsz)
{
    m_text = lpsz ? lpsz : "";
    return *this;
}

CString& CString::operator+=(LPCSTR lpsz)
{
    if (lpsz != nullptr)
        m_text += lpsz;
    return *this;
}

CString& CString::operator+=(const CString& string)
{
    m_text += string.m_text;
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_text += ch;
    return *this;
}

bool operator==(const CString& a, LPCSTR b)
{
    return a.m_text == (b ? b : "");
}

BOOL CString::LoadString(UINT nID)
{
    m_text.clear();
    // A string resource holds at most 65535 characters; grow until it fits.
    for (int nSize = 256; nSize <= 65536; nSize *= 4)
    {
        std::string buffer(static_cast<size_t>(nSize), '\0');
        int nLength = ::LoadStringA(AfxGetResourceHandle(), nID, &buffer[0], nSize);
        if (nLength <= 0)
            return FALSE;
        if (nLength < nSize - 1)
        {
            m_text.assign(buffer.data(), static_cast<size_t>(nLength));
            return TRUE;
        }
    }
    return FALSE;
}

namespace
{
// Appends one conversion that the C runtime formats.
template <class T>
void AppendRuntime(std::string& out, const std::string& directive, T value)
{
    int nLength = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (nLength <= 0)
        return;
    std::string text(static_cast<size_t>(nLength) + 1, '\0');
    std::snprintf(&text[0], text.size(), directive.c_str(), value);
    text.resize(static_cast<size_t>(nLength));
    out += text;
}

// Pads a fixed-notation text to the field width as printf would.
void AppendFixed(std::string& out, std::string text, int nWidth, bool bLeft, bool bZero,
                 bool bPlus, bool bSpace)
{
    if (text[0] != '-' && text[0] != 'n' && (bPlus || bSpace))
        text.insert(text.begin(), bPlus ? '+' : ' ');
    if (nWidth > static_cast<int>(text.size()))
    {
        size_t nPad = static_cast<size_t>(nWidth) - text.size();
        if (bLeft)
            text.append(nPad, ' ');
        else if (bZero && text.find_first_of("0123456789") != std::string::npos &&
                 text.find_first_of("ni") == std::string::npos)
            text.insert(text.find_first_of("0123456789"), nPad, '0');
        else
            text.insert(0, nPad, ' ');
    }
    out += text;
}
}  // namespace

void CString::Format(LPCSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    std::string out;
    const char* p = lpszFormat;
    while (*p != '\0')
    {
        if (*p != '%')
        {
            out += *p++;
            continue;
        }
        const char* pStart = p++;
        if (*p == '%')
        {
            out += '%';
            ++p;
            continue;
        }
        bool bLeft = false, bZero = false, bPlus = false, bSpace = false, bAlternate = false;
        for (;; ++p)
        {
            if (*p == '-')
                bLeft = true;
            else if (*p == '0')
                bZero = true;
            else if (*p == '+')
                bPlus = true;
            else if (*p == ' ')
                bSpace = true;
            else if (*p == '#')
                bAlternate = true;
            else
                break;
        }
        int nWidth = 0;
        if (*p == '*')
        {
            nWidth = va_arg(args, int);
            ++p;
            // As printf: a negative width argument is the '-' flag.
            if (nWidth < 0)
            {
                bLeft = true;
                nWidth = -nWidth;
            }
        }
        else
        {
            while (*p >= '0' && *p <= '9')
                nWidth = nWidth * 10 + (*p++ - '0');
        }
        int nPrecision = -1;
        if (*p == '.')
        {
            ++p;
            nPrecision = 0;
            if (*p == '*')
            {
                nPrecision = va_arg(args, int);
                ++p;
            }
            else
            {
                while (*p >= '0' && *p <= '9')
                    nPrecision = nPrecision * 10 + (*p++ - '0');
            }
        }
        std::string length;
        while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't')
            length += *p++;
        const char conversion = *p;
        if (conversion == '\0')
            break;
        ++p;
        // The runtime gets the conversion with '*' replaced by its value.
        std::string directive(pStart, p);
        if (directive.find('*') != std::string::npos)
        {
            std::string expanded = "%";
            if (bLeft) expanded += '-';
            if (bZero) expanded += '0';
            if (bPlus) expanded += '+';
            if (bSpace) expanded += ' ';
            if (bAlternate) expanded += '#';
            if (nWidth > 0) expanded += std::to_string(nWidth);
            if (nPrecision >= 0) expanded += "." + std::to_string(nPrecision);
            directive = expanded + length + conversion;
        }
        switch (conversion)
        {
        case 'f':
        case 'F':
            AppendFixed(out, AfxFormatFixed(va_arg(args, double), nPrecision < 0 ? 6 : nPrecision),
                        nWidth, bLeft, bZero, bPlus, bSpace);
            break;
        case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            AppendRuntime(out, directive, va_arg(args, double));
            break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            if (length == "ll")
                AppendRuntime(out, directive, va_arg(args, long long));
            else if (length == "l")
                AppendRuntime(out, directive, va_arg(args, long));
            else
                AppendRuntime(out, directive, va_arg(args, int));
            break;
        case 'c':
            AppendRuntime(out, directive, va_arg(args, int));
            break;
        case 's':
        {
            const char* psz = va_arg(args, const char*);
            AppendRuntime(out, directive, psz ? psz : "(null)");
            break;
        }
        case 'p':
            AppendRuntime(out, directive, va_arg(args, void*));
            break;
        default:
            out.append(pStart, p);  // not a conversion: kept as written
            break;
        }
    }
    va_end(args);
    m_text = out;
}
