// A menu, by handle.
#pragma once

#include <windows.h>

class CMenu
{
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() = default;  // owns nothing: the menu belongs to its window

    HMENU m_hMenu = nullptr;

    // A wrapper of the menu that owns nothing; null for no menu. It lives
    // until the outermost message loop next waits for a message.
    static CMenu* FromHandle(HMENU hMenu);
    static void DeleteTempMap();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
};
