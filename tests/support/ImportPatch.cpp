/*
 * Finds a function by DLL and name in the executable's import table and swaps the address in its
 * slot. The constructor saves the old address, which the destructor writes back.
 */
#include "ImportPatch.h"

#include <cstring>

namespace
{
// The page may be read-only, so it is made writable for the one store and then given back its old
// protection.
void WriteSlot(void** pSlot, void* pValue)
{
    DWORD nOldProtect = 0;
    ::VirtualProtect(pSlot, sizeof *pSlot, PAGE_READWRITE, &nOldProtect);
    *pSlot = pValue;
    ::VirtualProtect(pSlot, sizeof *pSlot, nOldProtect, &nOldProtect);
}
}  // namespace

ImportPatch::ImportPatch(const char* pszDll, const char* pszFunction, void* pReplacement)
{
    BYTE* pBase = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
    auto* pDos = reinterpret_cast<IMAGE_DOS_HEADER*>(pBase);
    auto* pNt = reinterpret_cast<IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* pDescriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(pBase + imports.VirtualAddress);
    // An entry with Name 0 ends the list of DLLs.
    for (; pDescriptor->Name != 0; ++pDescriptor)
    {
        if (lstrcmpiA(reinterpret_cast<const char*>(pBase + pDescriptor->Name), pszDll) != 0)
            continue;
        auto* pNames = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDescriptor->OriginalFirstThunk);
        auto* pSlots = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDescriptor->FirstThunk);
        // The two arrays run in parallel: the loader put addresses into the slots, so the names
        // are read from the other.
        for (; pNames->u1.AddressOfData != 0; ++pNames, ++pSlots)
        {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal))
                continue;
            auto* pName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(pBase + pNames->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(pName->Name), pszFunction) != 0)
                continue;
            m_pSlot = reinterpret_cast<void**>(&pSlots->u1.Function);
            m_pOriginal = *m_pSlot;
            WriteSlot(m_pSlot, pReplacement);
            return;
        }
    }
}

ImportPatch::~ImportPatch()
{
    // Null when the constructor found no match, so there is nothing to restore.
    if (m_pSlot != nullptr)
        WriteSlot(m_pSlot, m_pOriginal);
}
