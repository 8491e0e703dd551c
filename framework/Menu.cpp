/*
 * Keeps one non-owning wrapper per menu handle in the thread state until DeleteTempMap clears
 * them.
 */
#include "Menu.h"

#include "ThreadState.h"

#include <map>
#include <memory>

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (hMenu == nullptr)
        return nullptr;
    // Indexing inserts an empty slot for a handle not yet seen, which is filled below.
    auto& pMenu = AfxGetThreadState().tempMenus[hMenu];
    if (!pMenu)
    {
        pMenu.reset(new CMenu);
        pMenu->m_hMenu = hMenu;
    }
    return pMenu.get();
}

void CMenu::DeleteTempMap()
{
    AfxGetThreadState().tempMenus.clear();
}

void AFX_TEMP_MENU_DELETE::operator()(CMenu* pMenu) const
{
    delete pMenu;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
