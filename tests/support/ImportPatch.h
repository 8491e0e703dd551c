// Replaces one imported function of the test program for the lifetime of
// the object, by rewriting its entry in the import address table. The
// program's code is linked into the test program, so its calls of that
// function go to the replacement; the system's own calls do not.
#pragma once

#include <windows.h>

class ImportPatch
{
public:
    ImportPatch(const char* pszDll, const char* pszFunction, void* pReplacement);
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    ~ImportPatch();

    // The function that was imported, to call through.
    void* Original() const { return m_pOriginal; }
    bool Installed() const { return m_pSlot != nullptr; }

private:
    void** m_pSlot = nullptr;
    void* m_pOriginal = nullptr;
};
