#include "Menu.h"

#include "ThreadState.h"

#include <map>
#include <memory>

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (hMenu == nullptr)
        return nullptr;
    std::unique_ptr<CMenu>& pMenu = AfxGetThreadState().tempMenus[hMenu];
    if (!pMenu)
    {
        pMenu = std::make_unique<CMenu>();
        pMenu->m_hMenu = hMenu;
    }
    return pMenu.get();
}

void CMenu::DeleteTempMap()
{
    AfxGetThreadState().tempMenus.clear();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
