/*
 * Finds the bytes of a single resource, or lists what a module holds by nesting three
 * enumerations: types, then names, then languages. The nested callbacks share one Listing, passed
 * through the LONG_PTR parameter; the outer two record the current type and name there, and the
 * innermost writes the line.
 */
#include "ModuleResources.h"

#include "TextFormat.h"

ResourceBytes FindResourceBytes(HMODULE module, LPCSTR type, WORD id, WORD language)
{
    ResourceBytes bytes;
    HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id), language);
    if (!found)
        return bytes;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded)
        return bytes;
    bytes.data = static_cast<const BYTE*>(LockResource(loaded));
    bytes.size = bytes.data ? SizeofResource(module, found) : 0;
    return bytes;
}

namespace
{

std::string ResourceKey(LPCWSTR key)
{
    // A key is either a small number or a pointer to text, and a number must not be read as a
    // pointer.
    if (IS_INTRESOURCE(key))
        return std::to_string(reinterpret_cast<ULONG_PTR>(key));
    return Quoted(key);
}

struct Listing
{
    std::vector<std::string> lines;
    std::string type;
    std::string name;
};

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param)
{
    auto* listing = reinterpret_cast<Listing*>(param);
    listing->lines.push_back("type " + listing->type + " name " + listing->name + " language " +
                             Hex(language, 4));
    // TRUE keeps the enumeration going; FALSE would cut the list short.
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    auto* listing = reinterpret_cast<Listing*>(param);
    listing->name = ResourceKey(name);
    EnumResourceLanguagesW(module, type, name, AddLanguage, param);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR param)
{
    if (IS_INTRESOURCE(type) && reinterpret_cast<ULONG_PTR>(type) == 24)  // RT_MANIFEST
        return TRUE;
    auto* listing = reinterpret_cast<Listing*>(param);
    listing->type = ResourceKey(type);
    EnumResourceNamesW(module, type, AddName, param);
    return TRUE;
}

}  // namespace

std::vector<std::string> ListResources(HMODULE module)
{
    // May live on the stack because the enumeration finishes before the call returns.
    Listing listing;
    EnumResourceTypesW(module, AddType, reinterpret_cast<LONG_PTR>(&listing));
    return listing.lines;
}
