/*
 * Turns result codes, wide strings and ANSI strings into UTF-8 for the report, and values into
 * JSON. DescribeResult joins the hex code, the known name and the message; ResultMessage fetches
 * that message through SystemText and passes it to FillInserts. The system's text is fetched with
 * its inserts unexpanded, which is why they are filled here. Nothing is kept between calls.
 */
#include "SystemText.h"

#include "contract/ResultNames.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{
// Stands for an insert the caller cannot name.
constexpr char kUnnamedInsert[] = "...";

// The insert at text[nPos] ('%' and a number, with an optional "!format!"
// after it): its length, or 0 when no insert starts there.
size_t InsertLength(const std::string& text, size_t nPos)
{
    // Takes at most two digits, so "%123" is insert 12 followed by a plain 3. A number starting
    // with 0 is no insert.
    size_t nEnd = nPos + 1;
    while (nEnd < text.size() && std::isdigit(static_cast<unsigned char>(text[nEnd])) &&
           nEnd - nPos <= 2)
        ++nEnd;
    if (nEnd == nPos + 1 || text[nPos + 1] == '0')
        return 0;
    if (nEnd < text.size() && text[nEnd] == '!')
    {
        // "%1!08lX!" has length 8; without the closing '!' only the "%1" counts.
        const size_t nClose = text.find('!', nEnd + 1);
        if (nClose != std::string::npos)
            nEnd = nClose + 1;
    }
    return nEnd - nPos;
}

// The message with its inserts filled in: %1 with the subject where there
// is one, every other insert (and %1 without a subject) with "...". "%%"
// is a percent sign.
std::string FillInserts(const std::string& text, const std::string& subject)
{
    std::string filled;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%' || i + 1 == text.size())
        {
            filled += text[i];
            continue;
        }
        if (text[i + 1] == '%')
        {
            filled += '%';
            ++i;
            continue;
        }
        const size_t nLength = InsertLength(text, i);
        // A '%' that starts no insert stays as it is, and the character after it is handled on the
        // next pass.
        if (nLength == 0)
        {
            filled += text[i];
            continue;
        }
        // Tells %1 from %10 to %19: "%12" has length 3 and a digit in third place, while "%1!s!"
        // has '!' there.
        const bool bFirst = text.compare(i, 2, "%1") == 0 && (nLength == 2 || text[i + 2] == '!');
        filled += bFirst && !subject.empty() ? subject : kUnnamedInsert;
        // One less than the length, because the loop's own ++i takes the last step. The subject is
        // not scanned again, so a '%' in a path survives.
        i += nLength - 1;
    }
    return filled;
}

std::string SystemText(DWORD nCode)
{
    wchar_t* pszBuffer = nullptr;
    // IGNORE_INSERTS is needed because no arguments are passed. With ALLOCATE_BUFFER the call
    // stores a pointer of its own in pszBuffer, to be released with LocalFree; after a failure it
    // is still null, which LocalFree accepts.
    const DWORD nLength = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, nCode, 0, reinterpret_cast<wchar_t*>(&pszBuffer), 0, nullptr);
    std::string text;
    if (nLength > 0 && pszBuffer != nullptr)
        text = Utf8(pszBuffer, nLength);
    ::LocalFree(pszBuffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
}  // namespace

std::string HexResult(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string ResultName(HRESULT hr)
{
    const char* pszName = KnownResultName(hr);
    return pszName != nullptr ? pszName : std::string();
}

std::string ResultMessage(HRESULT hr, const std::string& subject)
{
    if (SUCCEEDED(hr) && hr != S_OK)
        return std::string();
    std::string text = SystemText(static_cast<DWORD>(hr));
    // 0x8007048F, for example, is looked up whole first and then as its low 16 bits, 1167.
    if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32)
        text = SystemText(static_cast<DWORD>(HRESULT_CODE(hr)));
    return FillInserts(text, subject);
}

std::string DescribeResult(HRESULT hr, const std::string& subject)
{
    std::string text = HexResult(hr);
    const std::string name = ResultName(hr);
    if (!name.empty())
        text += " " + name;
    const std::string message = ResultMessage(hr, subject);
    if (!message.empty())
        text += " \"" + message + "\"";
    return text;
}

std::string Utf8(const wchar_t* pszText, size_t nLength)
{
    if (pszText == nullptr || nLength == 0)
        return std::string();
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string is exactly as long as the converted text.
    const int cbNeeded = ::WideCharToMultiByte(CP_UTF8, 0, pszText, static_cast<int>(nLength),
                                               nullptr, 0, nullptr, nullptr);
    if (cbNeeded <= 0)
        return std::string();
    std::string text(static_cast<size_t>(cbNeeded), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, pszText, static_cast<int>(nLength), &text[0], cbNeeded,
                          nullptr, nullptr);
    return text;
}

std::string Utf8(const std::wstring& text)
{
    return Utf8(text.data(), text.size());
}

std::string Utf8FromAnsi(const char* pszText)
{
    // With -1 the count includes the terminator: "abc" gives 4, an empty text 1 and a failure 0.
    // The terminator is cut off again after the conversion.
    const int nNeeded = ::MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
    if (nNeeded <= 1)
        return std::string();
    std::wstring wide(static_cast<size_t>(nNeeded), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, pszText, -1, &wide[0], nNeeded);
    wide.resize(static_cast<size_t>(nNeeded - 1));
    return Utf8(wide);
}

JsonValue JsonString(const std::string& utf8)
{
    return utf8;
}

JsonValue JsonNumber(double value)
{
    return std::isfinite(value) ? JsonValue(value) : JsonValue();
}

JsonValue JsonInteger(long long value)
{
    return value;
}

JsonValue JsonBool(bool value)
{
    return value;
}

std::string FloatText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Nine significant digits are enough for a 32-bit float, so 0.1f becomes 0.100000001; a full
    // double would lose digits.
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}
