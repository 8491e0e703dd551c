// CString: an 8-bit text in the ANSI code page.
#pragma once

#include <windows.h>

#include <string>

class CString
{
public:
    CString() = default;
    // Not explicit: a C string converts to a CString wherever one is taken, as
    // MFC's does.
    // cppcheck-suppress noExplicitConstructor
    CString(LPCSTR lpsz);  // a null text is the empty text
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;
    CString& operator=(LPCSTR lpsz);

    // Appending a null text appends nothing.
    CString& operator+=(LPCSTR lpsz);
    CString& operator+=(const CString& string);
    CString& operator+=(char ch);

    // The string resource from the program's resources; FALSE, and the empty
    // text, when there is none.
    BOOL LoadString(UINT nID);

    // printf-style formatting. "%f" conversions (with any precision) follow
    // the framework's fixed-notation rule (see NumberText.h) rather than the
    // C runtime's; every other conversion is the runtime's.
    void Format(LPCSTR lpszFormat, ...);

    BOOL IsEmpty() const { return m_text.empty(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    operator LPCSTR() const { return m_text.c_str(); }

    friend bool operator==(const CString& a, LPCSTR b);

private:
    std::string m_text;
};
