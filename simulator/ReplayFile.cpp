// The file system's part of replay=FILE: the recording's bytes, read whole,
// from a plain local file (LocalFile.h).
#include <windows.h>

#include "LocalFile.h"
#include "Replay.h"

namespace sim
{

namespace
{

// Closes the file however the read ends.
class OpenFile
{
public:
    OpenFile(const std::wstring& path, std::string& reason)
        : m_handle(OpenLocalFile(path, FileUse::ReadRecording, reason))
    {
    }
    ~OpenFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

bool ReadRecordingFile(const std::wstring& path, std::string& text, std::string& error)
{
    OpenFile file(path, error);
    if (file.Handle() == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Handle(), &size))
        return false;
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxRecordingBytes)
    {
        error = "it is " + std::to_string(size.QuadPart) +
                " bytes, larger than a recording can be (at most " +
                std::to_string(kMaxRecordingBytes) + ")";
        return false;
    }
    char buffer[4096];
    DWORD read = 0;
    while (text.size() <= kMaxRecordingBytes)
    {
        if (!ReadFile(file.Handle(), buffer, sizeof buffer, &read, nullptr))
            return false;
        if (read == 0)
            return true;
        text.append(buffer, read);
    }
    error = "it grew past " + std::to_string(kMaxRecordingBytes) + " bytes while it was read";
    return false;
}

}  // namespace sim
