/*
 * Judges from the registry whether a class registration is absent, the simulator's own or another
 * program's. InspectClass opens the class key and its InprocServer32, and ContentOf copies the
 * values and subkey names of each into memory. InspectClassKey and then InspectServerKey go
 * through these copies and note in the shared ClassShape what does not belong; a shape they leave
 * without a finding is ours. Nothing is written here: registering uses the answer to decide
 * whether it may write.
 */
#include "OwnClass.h"

#include <vector>

#include "ServerPath.h"
#include "device/ModuleInterfaces.h"

namespace sim
{

// The descriptions are both written and compared, so after a change of text a class registered
// with the earlier one counts as foreign.
const SimulatorClass kSimulatorClasses[2] = {
    {&CLSID_Module, L"Duvantel Module (device simulator)"},
    {&CLSID_ModuleRuntime, L"Duvantel Module Runtime (device simulator)"},
};
const wchar_t kSimulatorThreadingModel[] = L"Apartment";

namespace
{

struct Value
{
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;

    // The text of a string value, without the NULs it may end in.
    std::wstring Text() const
    {
        // A registry string need not end in a NUL, so the length comes from the byte count; an odd
        // last byte is dropped by the division.
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                          data.size() / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
    // The type must match too: the same text stored as REG_EXPAND_SZ is not ours. The comparison
    // is case-sensitive.
    bool IsString(const wchar_t* expected) const { return type == REG_SZ && Text() == expected; }
};

struct KeyContent
{
    std::vector<Value> values;
    std::vector<std::wstring> subkeys;
};

KeyContent ContentOf(HKEY key)
{
    KeyContent content;
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return content;
    for (DWORD i = 0; i < values; ++i)
    {
        Value value;
        // The longest name is reported without its NUL, hence the extra character. The length
        // passed in is the buffer's capacity and comes back as the name's length without the NUL.
        std::wstring name(longestName + 1, L'\0');
        DWORD nameLength = longestName + 1;
        // The two extra bytes keep the buffer from being empty when no value of the key has data.
        value.data.resize(longestData + 2);
        DWORD dataLength = longestData + 2;
        if (RegEnumValueW(key, i, &name[0], &nameLength, nullptr, &value.type, value.data.data(),
                          &dataLength) != ERROR_SUCCESS)
            continue;
        value.name.assign(name.c_str(), nameLength);
        // Cut to the bytes this value really has, or Text would read the rest of the buffer as
        // well: "Apartment" stored with its NUL is 20 bytes, whatever the longest value needs.
        value.data.resize(dataLength);
        content.values.push_back(value);
    }
    for (DWORD i = 0; i < subkeys; ++i)
    {
        std::wstring name(longestSubkey + 1, L'\0');
        DWORD nameLength = longestSubkey + 1;
        if (RegEnumKeyExW(key, i, &name[0], &nameLength, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
            content.subkeys.push_back(name.substr(0, nameLength));
    }
    return content;
}

const wchar_t* TypeName(DWORD type)
{
    switch (type)
    {
    case REG_SZ:
        return L"REG_SZ";
    case REG_EXPAND_SZ:
        return L"REG_EXPAND_SZ";
    case REG_MULTI_SZ:
        return L"REG_MULTI_SZ";
    case REG_BINARY:
        return L"REG_BINARY";
    case REG_DWORD:
        return L"REG_DWORD";
    case REG_QWORD:
        return L"REG_QWORD";
    case REG_NONE:
        return L"REG_NONE";
    default:
        return L"another type";
    }
}

std::wstring ValueText(const Value& value, const wchar_t* keyName)
{
    return std::wstring(L"the value ") + (value.name.empty() ? L"(default)" : value.name.c_str()) +
           L" of " + keyName + L" (" + TypeName(value.type) + L")";
}

bool IsServerKey(const std::wstring& name)
{
    // Registry key names ignore case, so another spelling is still the same key.
    return _wcsicmp(name.c_str(), L"InprocServer32") == 0;
}

// The class key itself: its description, and InprocServer32 as its only
// subkey.
void InspectClassKey(const KeyContent& content, const SimulatorClass& simulatorClass,
                     ClassShape& shape)
{
    for (const Value& value : content.values)
    {
        // Only the unnamed default value may be here, and only with our description; the first
        // other value ends the search, before the subkeys are looked at.
        if (!(value.name.empty() && value.IsString(simulatorClass.description)))
        {
            shape.firstForeign = ValueText(value, L"the class");
            return;
        }
    }
    for (const std::wstring& subkey : content.subkeys)
    {
        if (!IsServerKey(subkey))
        {
            shape.firstForeign = L"the subkey " + subkey;
            return;
        }
    }
}

// InprocServer32: a default naming this file, ThreadingModel Apartment,
// nothing else.
void InspectServerKey(const KeyContent& content, const std::wstring& self, ClassShape& shape)
{
    bool namesSelf = false;
    std::wstring firstForeign;
    for (const Value& value : content.values)
    {
        // Both string types are accepted for the default, since what counts is the file it names
        // and not how the path is spelled.
        if (value.name.empty() && (value.type == REG_SZ || value.type == REG_EXPAND_SZ))
        {
            const std::wstring server = ServerPathOfValue(value.Text(), value.type);
            if (!server.empty() && SameFile(server, self))
            {
                namesSelf = true;
                continue;
            }
            // No continue here: a default that names another DLL is recorded as the server and
            // also falls through to be noted as foreign.
            if (!server.empty())
                shape.server = server;
        }
        else if (_wcsicmp(value.name.c_str(), L"ThreadingModel") == 0 &&
                 value.IsString(kSimulatorThreadingModel))
        {
            continue;
        }
        if (firstForeign.empty())
            firstForeign = ValueText(value, L"InprocServer32");
    }
    if (firstForeign.empty() && !content.subkeys.empty())
        firstForeign = L"the subkey InprocServer32\\" + content.subkeys.front();
    // Reached when nothing foreign was found but there was no default value either, as with a key
    // that holds only ThreadingModel.
    if (firstForeign.empty() && !namesSelf)
        firstForeign = L"InprocServer32, which names no DLL";
    // A finding from the class key comes first and is kept; shape.server may have been set all the
    // same.
    if (shape.firstForeign.empty())
        shape.firstForeign = firstForeign;
}

}  // namespace

std::wstring ClassKeyPath(const CLSID& clsid)
{
    // A GUID in braces takes 38 characters and a NUL, so 40 are enough.
    wchar_t text[40] = L"";
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"Software\\Classes\\CLSID\\") + text;
}

ClassShape InspectClass(const SimulatorClass& simulatorClass, const std::wstring& self)
{
    ClassShape shape;
    const std::wstring path = ClassKeyPath(*simulatorClass.clsid);
    const ClassKey classKey(path, KEY_READ);
    if (!classKey.Get())
        return shape;
    const KeyContent classContent = ContentOf(classKey.Get());
    if (classContent.values.empty() && classContent.subkeys.empty())
        return shape;
    const ClassKey serverKey(path + L"\\InprocServer32", KEY_READ);
    // A missing InprocServer32 is treated like an empty one.
    const KeyContent serverContent = serverKey.Get() ? ContentOf(serverKey.Get()) : KeyContent();
    // From here on the class is foreign unless one of the two tests below says otherwise, so the
    // inspecting functions only need to record what they find.
    shape.kind = ClassShape::kForeign;
    InspectClassKey(classContent, simulatorClass, shape);
    // What is left of ours once the server's values are gone (the
    // installer's removal deletes the values one by one, and reg.exe cannot
    // delete a key only once it is empty): our description, empty keys.
    // Nobody's registration, so nothing to refuse.
    if (shape.firstForeign.empty() && serverContent.values.empty() && serverContent.subkeys.empty())
    {
        shape.kind = ClassShape::kAbsent;
        return shape;
    }
    InspectServerKey(serverContent, self, shape);
    if (shape.firstForeign.empty() && shape.server.empty())
        shape.kind = ClassShape::kOurs;
    return shape;
}

}  // namespace sim
