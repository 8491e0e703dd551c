#include "Menu.h"

#include <map>
#include <memory>

namespace
{
thread_local std::map<HMENU, std::unique_ptr<CMenu>> tempMenus;
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (hMenu == nullptr)
        return nullptr;
    std::unique_ptr<CMenu>& pMenu = tempMenus[hMenu];
    if (!pMenu)
    {
        pMenu = std::make_unique<CMenu>();
        pMenu->m_hMenu = hMenu;
    }
    return pMenu.get();
}

void CMenu::DeleteTempMap()
{
    tempMenus.clear();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
