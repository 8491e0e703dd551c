// A UTF-16 text as plain ASCII, for the error texts of the simulator's
// parsers and for the names that DuvantelCheck writes into reports and
// recordings: '"' and '\' escaped with '\', everything outside printable
// ASCII (an embedded NUL included) as \uXXXX of its unit, so that a JSON
// reader gets the text back. One escape for both, so that a name reads the
// same wherever it is shown. Portable C++: the fuzzers build it natively.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

inline std::string AsciiEscaped(const wchar_t* pszText, size_t nLength)
{
    std::string text;
    for (size_t i = 0; i < nLength; ++i)
    {
        const wchar_t c = pszText[i];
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
            char szEscape[8];
            std::snprintf(szEscape, sizeof szEscape, "\\u%04X", static_cast<unsigned>(c));
            text += szEscape;
        }
    }
    return text;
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
    std::string text;
    for (size_t i = 0; i < nLength; ++i)
    {
        const wchar_t c = pszText[i];
        if (c == L'\\')
        {
            text += "\\\\";
        }
        else if (IsInertAscii(c))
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
