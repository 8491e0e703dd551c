// A UTF-16 text as plain ASCII, for the error texts of the simulator's
// parsers and for the names that DuvantelCheck writes into reports and
// recordings: '"' and '\' escaped with '\', everything outside printable
// ASCII (an embedded NUL included) as \uXXXX of its unit, so that a JSON
// reader gets the text back. One escape for both, so that a name reads the
// same wherever it is shown. Portable C++: the fuzzers build it natively.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace ascii_text
{
inline bool IsPrintable(wchar_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// The one loop of both escapes: a unit named in pszBackslashed after a '\',
// a unit IsKept takes as itself, any other as \uXXXX.
inline std::string Escaped(const wchar_t* pszText, size_t nLength, const char* pszBackslashed,
                           bool (*IsKept)(wchar_t))
{
    std::string text;
    for (size_t i = 0; i < nLength; ++i)
    {
        const wchar_t c = pszText[i];
        if (c > 0 && c < 0x80 && std::strchr(pszBackslashed, static_cast<char>(c)) != nullptr)
        {
            text += '\\';
            text += static_cast<char>(c);
        }
        else if (IsKept(c))
        {
            text += static_cast<char>(c);
        }
        else
        {
            char szEscape[8];
            std::snprintf(szEscape, sizeof szEscape, "\\u%04X", static_cast<unsigned>(c));
            text += szEscape;
        }
    }
    return text;
}
}  // namespace ascii_text

inline std::string AsciiEscaped(const wchar_t* pszText, size_t nLength)
{
    return ascii_text::Escaped(pszText, nLength, "\"\\", &ascii_text::IsPrintable);
}

// As AsciiEscaped, for a text from outside written into a file that
// someone may hand to a command interpreter or shell by its name (the
// simulator's trace, named by whoever sets its variable): besides the
// controls, every character that cmd, a POSIX shell or PowerShell acts on
// inside or outside double quotes is written as \u00XX, '"' too, so that
// the text can neither close the quotes around it nor run anything. Only
// '\' keeps its own escape, for the paths.
inline bool IsInertAscii(wchar_t c)
{
    if (c < 0x20 || c >= 0x7F)
        return false;
    switch (c)
    {
    case L'"':
    case L'!':
    case L'$':
    case L'%':
    case L'&':
    case L'\'':
    case L'<':
    case L'>':
    case L'^':
    case L'`':
    case L'|':
        return false;
    default:
        return true;
    }
}

inline std::string InertAsciiEscaped(const wchar_t* pszText, size_t nLength)
{
    return ascii_text::Escaped(pszText, nLength, "\\", &IsInertAscii);
}
