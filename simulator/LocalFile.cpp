#include "LocalFile.h"

namespace sim
{

namespace
{

std::string ErrorReason(const char* what, DWORD error)
{
    return std::string(what) + " (error " + std::to_string(error) + ")";
}

// The drive and every folder on the way, from the root down: on a local
// drive, and none of them a link, so that the path means what it says.
std::string WayReason(const std::wstring& path)
{
    const std::wstring root = path.substr(0, 3);
    const UINT type = GetDriveTypeW(root.c_str());
    if (type == DRIVE_REMOTE)
        return "the drive is a network drive";
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN)
        return "there is no such drive";
    for (size_t end = path.find(L'\\', 3); end != std::wstring::npos;
         end = path.find(L'\\', end + 1))
    {
        const std::wstring folder = path.substr(0, end);
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return ErrorReason("a folder on the way cannot be read", GetLastError());
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return "a folder on the way is a link (a reparse point), which is not followed";
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return "a name on the way is a file, not a folder";
    }
    return std::string();
}

// What the handle opened, without following a link: a plain file on a disk.
std::string KindReason(HANDLE file, FileUse use)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return "it is not a file on a disk";
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return ErrorReason("it cannot be examined", GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "it is a link (a reparse point), which is not followed";
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "it is a folder";
    // A second name would let a trace be appended to a file elsewhere.
    if (use == FileUse::AppendTrace && information.nNumberOfLinks > 1)
        return "it has other names (hard links)";
    return std::string();
}

}  // namespace

HANDLE OpenLocalFile(const std::wstring& path, FileUse use, std::string& reason)
{
    reason = WayReason(path);
    if (!reason.empty())
        return INVALID_HANDLE_VALUE;
    const bool trace = use == FileUse::AppendTrace;
    // Shared for reading, writing and deleting: a test reads the trace while
    // the simulator still holds it, and several processes may append to it.
    HANDLE file = CreateFileW(path.c_str(), trace ? FILE_APPEND_DATA : GENERIC_READ,
                              trace ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                    : FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, trace ? OPEN_ALWAYS : OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        reason = ErrorReason("it cannot be opened", GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    reason = KindReason(file, use);
    if (!reason.empty())
    {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace sim
