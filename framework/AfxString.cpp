/*
 * Holds an 8-bit text in a std::string, with null C strings taken as empty, and fills it from
 * string resources or from printf-style formats. Formatting walks the format once: each directive
 * is parsed into flags, width, precision, length and conversion, then its argument is fetched and
 * the result appended to a local string. Fixed notation goes through AfxFormatFixed and is padded
 * here, while the other known conversions go to snprintf. The parsing and converting helpers share
 * one va_list by pointer, so arguments must be fetched in exactly the order the format names them.
 */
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
    // A null b counts as the empty text, so it equals an empty CString.
    return a.m_text == (b ? b : "");
}

BOOL CString::LoadString(UINT nID)
{
    // Cleared first, so that each failing return leaves the empty text.
    m_text.clear();
    // A string resource holds at most 65535 characters; grow until it fits.
    for (int nSize = 256; nSize <= 65536; nSize *= 4)
    {
        std::string buffer(static_cast<size_t>(nSize), '\0');
        int nLength = ::LoadStringA(AfxGetResourceHandle(), nID, &buffer[0], nSize);
        if (nLength <= 0)
            return FALSE;
        // LoadStringA cuts a long text to nSize - 1 characters, so a result of exactly that length
        // may be cut. With the 256-byte buffer, 254 characters are accepted, but 255 lead to
        // another try with 1024.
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
    // The first call only measures. An error (negative) and an empty result (0) both append
    // nothing.
    int nLength = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (nLength <= 0)
        return;
    // The extra byte is for the terminating null that snprintf writes; the resize below takes it
    // off again.
    std::string text(static_cast<size_t>(nLength) + 1, '\0');
    std::snprintf(&text[0], text.size(), directive.c_str(), value);
    text.resize(static_cast<size_t>(nLength));
    out += text;
}

// Pads a fixed-notation text to the field width as printf would.
void AppendFixed(std::string& out, std::string text, int nWidth, bool bLeft, bool bZero, bool bPlus,
                 bool bSpace)
{
    // The sign goes in before the padding is counted, since it takes up part of the field width.
    if (text[0] != '-' && text[0] != 'n' && (bPlus || bSpace))
        text.insert(text.begin(), bPlus ? '+' : ' ');
    if (nWidth > static_cast<int>(text.size()))
    {
        // Left alignment wins over zero padding. Zeros go in before the first digit and so after a
        // sign: "-1.50" in width 8 becomes "-0001.50". A text without digits, or with an 'n' or
        // 'i' in it, is padded with spaces instead.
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

// One conversion of a format, as printf reads it.
struct Directive
{
    bool bLeft = false;
    bool bZero = false;
    bool bPlus = false;
    bool bSpace = false;
    bool bAlternate = false;
    int nWidth = 0;
    int nPrecision = -1;  // none given
    std::string length;
    char conversion = '\0';
};

void ReadFlags(const char*& p, Directive& directive)
{
    // Flags may come in any order and repeat. A leading 0 is taken here, so it never counts as a
    // digit of the width.
    for (;; ++p)
    {
        if (*p == '-')
            directive.bLeft = true;
        else if (*p == '0')
            directive.bZero = true;
        else if (*p == '+')
            directive.bPlus = true;
        else if (*p == ' ')
            directive.bSpace = true;
        else if (*p == '#')
            directive.bAlternate = true;
        else
            return;
    }
}

// A width or precision: its digits, or '*' for the next int argument.
int ReadNumber(const char*& p, va_list* pArgs, bool& bFromArgument)
{
    bFromArgument = *p == '*';
    if (bFromArgument)
    {
        ++p;
        return va_arg(*pArgs, int);
    }
    // Without digits the result is 0, so "%.f" means precision 0, not the default.
    int nValue = 0;
    while (*p >= '0' && *p <= '9')
        nValue = nValue * 10 + (*p++ - '0');
    return nValue;
}

// Reads the directive after its '%'; p is left after the conversion
// character, or at the format's end when there is none.
void ReadDirective(const char*& p, va_list* pArgs, Directive& directive)
{
    ReadFlags(p, directive);
    bool bFromArgument = false;
    // Width before precision: with "%*.*f" the two int arguments are fetched in this order, ahead
    // of the value itself.
    directive.nWidth = ReadNumber(p, pArgs, bFromArgument);
    // As printf: a negative width argument is the '-' flag.
    if (directive.nWidth < 0)
    {
        directive.bLeft = true;
        directive.nWidth = -directive.nWidth;
    }
    if (*p == '.')
    {
        ++p;
        // A negative precision from an argument stays negative, which later steps treat as none
        // given.
        directive.nPrecision = ReadNumber(p, pArgs, bFromArgument);
    }
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't')
        directive.length += *p++;
    directive.conversion = *p;
    if (*p != '\0')
        ++p;
}

// The directive as written, for the runtime, with '*' replaced by its value.
std::string RuntimeDirective(const Directive& directive, const char* pStart, const char* pEnd)
{
    std::string written(pStart, pEnd);
    // The '*' arguments have already been fetched, so the runtime must not look for them again.
    // "%*d" with -6 is rebuilt as "%-6d".
    if (written.find('*') == std::string::npos)
        return written;
    std::string expanded = "%";
    if (directive.bLeft)
        expanded += '-';
    if (directive.bZero)
        expanded += '0';
    if (directive.bPlus)
        expanded += '+';
    if (directive.bSpace)
        expanded += ' ';
    if (directive.bAlternate)
        expanded += '#';
    if (directive.nWidth > 0)
        expanded += std::to_string(directive.nWidth);
    if (directive.nPrecision >= 0)
        expanded += "." + std::to_string(directive.nPrecision);
    return expanded + directive.length + directive.conversion;
}

// An integer conversion takes an argument of the size its length modifier
// says: long long for ll, long for l, int otherwise.
void AppendInteger(std::string& out, const std::string& written, const std::string& length,
                   va_list* pArgs)
{
    // Shorter types such as char and short arrive promoted to int, so h and hh are fetched as int
    // too.
    if (length == "ll")
        AppendRuntime(out, written, va_arg(*pArgs, long long));
    else if (length == "l")
        AppendRuntime(out, written, va_arg(*pArgs, long));
    else
        AppendRuntime(out, written, va_arg(*pArgs, int));
}

// Appends the directive's conversion of its argument; a directive that is
// not a conversion is kept as written.
void AppendConversion(std::string& out, const Directive& directive, const char* pStart,
                      const char* pEnd, va_list* pArgs)
{
    const std::string written = RuntimeDirective(directive, pStart, pEnd);
    switch (directive.conversion)
    {
    case 'f':
    case 'F':
        // A float argument arrives as double. Without a precision, six decimals are used, as in
        // printf.
        AppendFixed(out,
                    AfxFormatFixed(va_arg(*pArgs, double),
                                   directive.nPrecision < 0 ? 6 : directive.nPrecision),
                    directive.nWidth, directive.bLeft, directive.bZero, directive.bPlus,
                    directive.bSpace);
        break;
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        AppendRuntime(out, written, va_arg(*pArgs, double));
        break;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        AppendInteger(out, written, directive.length, pArgs);
        break;
    case 'c':
        AppendRuntime(out, written, va_arg(*pArgs, int));
        break;
    case 's':
    {
        const char* psz = va_arg(*pArgs, const char*);
        AppendRuntime(out, written, psz ? psz : "(null)");
        break;
    }
    case 'p':
        AppendRuntime(out, written, va_arg(*pArgs, void*));
        break;
    default:
        // No value is fetched here, so the next directive gets the argument that would have come
        // now.
        out.append(pStart, pEnd);
        break;
    }
}
}  // namespace

void CString::Format(LPCSTR lpszFormat, ...)
{
    // The helpers get the address of args, so that what they fetch also moves the position here;
    // passed by value, it could not be relied on after the call.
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
        Directive directive;
        ReadDirective(p, &args, directive);
        // The format ended inside a directive: the unfinished piece is dropped and the text before
        // it kept.
        if (directive.conversion == '\0')
            break;
        AppendConversion(out, directive, pStart, p, &args);
    }
    va_end(args);
    // Assigned only at the end, so an argument may point into this string's own text, as in
    // s.Format("%s!", (LPCSTR)s).
    m_text = out;
}
