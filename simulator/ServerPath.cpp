#include "ServerPath.h"

#include "ServerLifetime.h"

namespace sim
{

namespace
{

// The file's identity: the volume and the file's index on it, which name
// one file however the path to it is written.
struct FileIdentity
{
    bool known = false;
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// Opened for its attributes only, which neither a program that has the DLL
// loaded nor one that holds it open without sharing refuses.
class AttributeHandle
{
public:
    explicit AttributeHandle(const std::wstring& path)
        : m_handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr))
    {
    }
    ~AttributeHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    AttributeHandle(const AttributeHandle&) = delete;
    AttributeHandle& operator=(const AttributeHandle&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

FileIdentity IdentityOf(const std::wstring& path)
{
    FileIdentity identity;
    if (path.empty())
        return identity;
    const AttributeHandle file(path);
    BY_HANDLE_FILE_INFORMATION information{};
    if (file.Get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Get(), &information))
        return identity;
    identity.known = true;
    identity.volume = information.dwVolumeSerialNumber;
    identity.indexHigh = information.nFileIndexHigh;
    identity.indexLow = information.nFileIndexLow;
    return identity;
}

std::wstring Expanded(const std::wstring& text)
{
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0)
        return text;
    std::wstring expanded(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), &expanded[0], needed);
    if (written == 0 || written > needed)
        return text;
    expanded.resize(written - 1);
    return expanded;
}

}  // namespace

std::wstring ThisDllPath()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(ModuleInstance(), &path[0],
                                            static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return std::wstring();
    path.resize(length);
    return path;
}

std::wstring ServerPathOfValue(const std::wstring& value, DWORD type)
{
    // Without the blanks around it (and the NULs a value may end in), then
    // without its quotes.
    static const wchar_t kBlanks[] = {L' ', L'\t', L'\0'};
    const std::wstring blanks(kBlanks, 3);
    const size_t first = value.find_first_not_of(blanks);
    std::wstring path = first == std::wstring::npos
                            ? std::wstring()
                            : value.substr(first, value.find_last_not_of(blanks) + 1 - first);
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    if (type == REG_EXPAND_SZ)
        path = Expanded(path);
    // A name without a folder is looked for as the loader looks for a DLL.
    if (!path.empty() && path.find_first_of(L"\\/:") == std::wstring::npos)
    {
        wchar_t found[MAX_PATH] = L"";
        const DWORD length = SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, found, nullptr);
        if (length != 0 && length < MAX_PATH)
            path = found;
    }
    return path;
}

bool SameFile(const std::wstring& first, const std::wstring& second)
{
    const FileIdentity a = IdentityOf(first);
    const FileIdentity b = IdentityOf(second);
    return a.known && b.known && a.volume == b.volume && a.indexHigh == b.indexHigh &&
           a.indexLow == b.indexLow;
}

}  // namespace sim
