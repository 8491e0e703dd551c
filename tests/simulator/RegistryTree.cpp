#include "RegistryTree.h"

#include <algorithm>

namespace
{

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

// Owns one opened handle. A failed open leaves it null, which callers test before use; copying is
// deleted because two owners would close the same handle twice.
class Key
{
public:
    Key(const std::wstring& path, REGSAM access)
    {
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, access, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

struct RawValue
{
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

std::vector<RawValue> ValuesOf(HKEY key)
{
    std::vector<RawValue> values;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[512];
        // RegEnumValueW replaces both lengths with the sizes it found, so they must be set back to
        // the full buffer sizes on every pass.
        DWORD nameLength = 512;
        BYTE data[4096];
        DWORD dataLength = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS)
            break;
        values.push_back(
            {std::wstring(name, nameLength), type, std::vector<BYTE>(data, data + dataLength)});
    }
    std::sort(values.begin(), values.end(),
              [](const RawValue& a, const RawValue& b) { return a.name < b.name; });
    return values;
}

void Describe(const std::wstring& path, std::vector<std::string>& lines)
{
    Key key(path, KEY_READ);
    if (!key.Get())
        return;
    lines.push_back(Narrow(path));
    for (const RawValue& value : ValuesOf(key.Get()))
    {
        std::string line = Narrow(path) + " | " +
                           (value.name.empty() ? "(default)" : Narrow(value.name)) + " = ";
        if (value.type == REG_SZ)
        {
            std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                              value.data.size() / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            line += Narrow(text);
        }
        else
        {
            line += "type " + std::to_string(value.type) + ", " +
                    std::to_string(value.data.size()) + " bytes";
            // The bytes too, so that equal lines mean equal values.
            static const char kHex[] = "0123456789abcdef";
            if (!value.data.empty())
                line += ":";
            for (BYTE b : value.data)
                line += std::string(" ") + kHex[b >> 4] + kHex[b & 15];
        }
        lines.push_back(line);
    }
    for (const std::wstring& subkey : SubkeyNames(path))
        Describe(path + L"\\" + subkey, lines);
}

}  // namespace

std::vector<std::string> DescribeTree(const std::wstring& path)
{
    std::vector<std::string> lines;
    Describe(path, lines);
    return lines;
}

std::vector<std::wstring> SubkeyNames(const std::wstring& path)
{
    std::vector<std::wstring> names;
    Key key(path, KEY_READ);
    // The empty path means the root itself, a predefined handle that Key does not own and so does
    // not close.
    HKEY handle = path.empty() ? HKEY_CLASSES_ROOT : key.Get();
    if (!handle)
        return names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    std::sort(names.begin(), names.end());
    return names;
}

SavedTree::SavedTree(std::wstring path) : m_path(std::move(path))
{
    Key key(m_path, KEY_READ);
    m_existed = key.Get() != nullptr;
    if (m_existed)
        Save(m_path);
}

void SavedTree::Save(const std::wstring& path)
{
    Key key(path, KEY_READ);
    if (!key.Get())
        return;
    // A key is recorded before its subkeys, so Restore creates parents first.
    m_keys.push_back(path);
    for (RawValue& value : ValuesOf(key.Get()))
        m_values.push_back({path, value.name, value.type, std::move(value.data)});
    for (const std::wstring& subkey : SubkeyNames(path))
        Save(path + L"\\" + subkey);
}

void SavedTree::Restore() const
{
    // Clearing first removes keys and values added since the copy was taken. If the tree did not
    // exist then, both lists are empty and this deletion is the whole restore.
    DeleteTree(m_path);
    for (const std::wstring& path : m_keys)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    // Values come after all the keys, so a key without values is put back too.
    for (const Value& value : m_values)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, value.key.c_str(), 0, KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS)
            continue;
        // An empty name is the key's default value, which a null name selects.
        RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                       value.data.data(), static_cast<DWORD>(value.data.size()));
        RegCloseKey(key);
    }
}

void DeleteTree(const std::wstring& path)
{
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
}
