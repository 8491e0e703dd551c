/*
 * Gathers the recording as one string in memory and puts it on disk only in Close. Open proves the
 * path usable and adds the heading; the methods for answers each format one line and pass it
 * through Answer, which counts it. Close adds the count, writes a temporary file and moves it over
 * the final name. m_path is set from a successful Open until Close, and m_text is not emptied by
 * either, so one object serves one recording.
 */
#include "Recording.h"

#include <oleauto.h>

#include <cstdio>

#include "SystemText.h"
#include "contract/AsciiText.h"

namespace
{
// In double quotes, escaped as a JSON string is.
std::string QuotedName(const wchar_t* pszName, size_t nLength)
{
    return "\"" + AsciiEscaped(pszName, nLength) + "\"";
}

// The folder a file is in, from its full path.
std::wstring FolderOf(const std::wstring& fullPath)
{
    const size_t nSlash = fullPath.find_last_of(L"\\/");
    // The slash stays on: "C:\run.txt" gives "C:\", the root, whereas "C:" would mean the current
    // folder of that drive.
    return nSlash == std::wstring::npos ? std::wstring(L".") : fullPath.substr(0, nSlash + 1);
}

std::wstring FullPath(const std::wstring& path)
{
    // With no buffer the call returns the size including the final null; with one that is large
    // enough, the length without it. For "C:\a.txt" that is 9, then 8. A second result that is not
    // smaller means the path no longer fits, and the function returns an empty string, as for a
    // failure.
    const DWORD nNeeded = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (nNeeded == 0)
        return std::wstring();
    std::wstring full(nNeeded, L'\0');
    const DWORD nLength = ::GetFullPathNameW(path.c_str(), nNeeded, &full[0], nullptr);
    full.resize(nLength < nNeeded ? nLength : 0);
    return full;
}

// A new, empty file of a unique name in the folder; empty when none can be
// made there.
std::wstring NewFileIn(const std::wstring& folder)
{
    wchar_t name[MAX_PATH + 16] = L"";
    // GetTempFileNameW takes a folder of at most MAX_PATH - 14 characters. With 0 as its number it
    // also creates the file, so the caller has to delete or move what it gets.
    if (folder.size() >= MAX_PATH - 14 || ::GetTempFileNameW(folder.c_str(), L"rec", 0, name) == 0)
        return std::wstring();
    return name;
}

bool WriteWhole(const std::wstring& path, const std::string& text)
{
    HANDLE hFile = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD cbWritten = 0;
    // Flushed before the caller renames the file, so that the old recording is not replaced by one
    // whose data has yet to reach the disk. A short write counts as a failure.
    const bool bWritten = ::WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()),
                                      &cbWritten, nullptr) &&
                          cbWritten == text.size() && ::FlushFileBuffers(hFile);
    // CloseHandle stands first so that it runs even when the write failed.
    return ::CloseHandle(hFile) && bWritten;
}
}  // namespace

Recording::~Recording() = default;

bool Recording::Open(const std::wstring& path, std::string& strError)
{
    // Set ahead of the checks so that each early return carries it; cleared once they have passed.
    strError = "cannot write the recording \"" + Utf8(path) + "\"";
    const std::wstring full = FullPath(path);
    if (full.empty() || full.back() == L'\\' || full.back() == L'/')
        return false;
    // The folder takes a new file, and a file already there may be
    // replaced: not a folder, not read-only.
    const std::wstring probe = NewFileIn(FolderOf(full));
    if (probe.empty())
        return false;
    ::DeleteFileW(probe.c_str());
    const DWORD nAttributes = ::GetFileAttributesW(full.c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a file that does not
    // exist yet would look like a read-only folder.
    if (nAttributes != INVALID_FILE_ATTRIBUTES &&
        (nAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return false;
    strError.clear();
    // The full path is kept, so a later change of the current folder does not move the recording.
    m_path = full;
    m_nAnswers = 0;
    Line("duvantel-recording 2");
    Line(
        "# What a Duvantel module answered to DuvantelCheck; the device simulator answers it again "
        "with DUVANTEL_SIM_FAULTS=replay=FILE.");
    return true;
}

void Recording::Name(BSTR bstrName)
{
    if (bstrName == nullptr)
        Answer("name null");
    else
        Answer("name " + QuotedName(bstrName, ::SysStringLen(bstrName)));
}

void Recording::Scan(const VARIANT& var)
{
    if (var.vt != VT_BSTR)
    {
        Answer("scan none");
        return;
    }
    if (var.bstrVal == nullptr)
    {
        Answer("scan null");
        return;
    }
    std::string line = "scan";
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(var.bstrVal);
    // The length in bytes, since a BSTR may hold an odd number of them: for a single byte 5A,
    // SysStringLen would give 0. An empty string leaves the line as "scan" alone, distinct from
    // "scan null".
    const UINT cb = ::SysStringByteLen(var.bstrVal);
    for (UINT i = 0; i < cb; ++i)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", pBytes[i]);
        line += hex;
    }
    Answer(line);
}

void Recording::Limit(LONG nValue, float fLimit)
{
    Answer("limit " + std::to_string(nValue) + " " + FloatText(fLimit));
}

void Recording::Reading(DWORD nMs, LONG nRegister, HRESULT hr, USHORT nRaw)
{
    std::string line = "reading " + std::to_string(nMs) + " " + std::to_string(nRegister) + " ";
    // The raw value is left out of a failed read; a success code other than S_OK still records it.
    line += FAILED(hr) ? "fail " + HexResult(hr) : std::to_string(nRaw);
    Answer(line);
}

void Recording::Failure(const char* pszOperation, bool bHasArgument, LONG nArgument, HRESULT hr)
{
    std::string line = std::string("fail ") + pszOperation;
    // The flag is needed because 0 is an argument like another, as in "Open(0)".
    if (bHasArgument)
        line += "(" + std::to_string(nArgument) + ")";
    Answer(line + " " + HexResult(hr));
}

bool Recording::Close()
{
    // Without a successful Open, or on a second call, there is nothing to write, and that counts
    // as success.
    if (m_path.empty())
        return true;
    const std::wstring path = std::move(m_path);
    m_path.clear();
    // Through Line, not Answer, so that the closing line does not count itself.
    Line("end " + std::to_string(m_nAnswers));
    // In the same folder, hence on the same volume: MoveFileExW without MOVEFILE_COPY_ALLOWED
    // cannot move a file to another one.
    const std::wstring temporary = NewFileIn(FolderOf(path));
    if (temporary.empty())
        return false;
    if (WriteWhole(temporary, m_text) &&
        ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    ::DeleteFileW(temporary.c_str());
    return false;
}

void Recording::Answer(const std::string& line)
{
    ++m_nAnswers;
    Line(line);
}

void Recording::Line(const std::string& line)
{
    // Lines end as in any Windows text file.
    m_text += line;
    m_text += "\r\n";
}
