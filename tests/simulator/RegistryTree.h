// Reads, removes and restores registry trees under HKEY_CLASSES_ROOT, so
// that a registration test can show exactly what was written and leave the
// prefix as it found it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One line per key and per value, in a fixed order:
//   "<key path>"                       for a key
//   "<key path> | <name> = <data>"     for a REG_SZ value ("(default)" for the unnamed one)
//   "<key path> | <name> = type N, M bytes: xx xx ..."   for any other value
// A tree that does not exist gives no lines.
std::vector<std::string> DescribeTree(const std::wstring& path);

// The names of the direct subkeys of a key, sorted.
std::vector<std::wstring> SubkeyNames(const std::wstring& path);

// A copy of a tree that can be put back later.
class SavedTree
{
public:
    explicit SavedTree(std::wstring path);
    // Deletes whatever is at the path now and writes the saved tree back.
    void Restore() const;
    bool Existed() const { return m_existed; }

private:
    struct Value
    {
        std::wstring key;
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::wstring m_path;
    bool m_existed = false;
    std::vector<std::wstring> m_keys;
    std::vector<Value> m_values;

    void Save(const std::wstring& path);
};

void DeleteTree(const std::wstring& path);
