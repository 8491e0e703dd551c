// The file system's part of replay=FILE: the recording's bytes, read whole.
#include <windows.h>

#include "Replay.h"

namespace sim
{

namespace
{

// Closes the file however the read ends.
class OpenFile
{
public:
    // Sharing for writing lets a file open that another program is still writing, so its size may
    // change during the read.
    explicit OpenFile(const std::wstring& path)
        : m_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~OpenFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    // A copy would close the same handle twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

bool ReadRecordingFile(const std::wstring& path, std::string& text, std::string& error)
{
    OpenFile file(path);
    // error stays untouched here, and LoadReplay then reports the path without a reason.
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
    // The size was only a snapshot, so the limit is tested again before each read; text can pass
    // it by less than one buffer. The bytes are appended, so the caller must pass an empty text.
    while (text.size() <= kMaxRecordingBytes)
    {
        if (!ReadFile(file.Handle(), buffer, sizeof buffer, &read, nullptr))
            return false;
        // A successful read of zero bytes is the end of the file.
        if (read == 0)
            return true;
        text.append(buffer, read);
    }
    error = "it grew past " + std::to_string(kMaxRecordingBytes) + " bytes while it was read";
    return false;
}

}  // namespace sim
