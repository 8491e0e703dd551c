// CMenu::FromHandle wraps a menu without owning it; AppendMenu appends at
// the end, also to a dialog's system menu as a program extends it.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The low four bits are zero because Windows uses those bits of a WM_SYSCOMMAND identifier itself;
// the value also stays below 0xF000, where the predefined system commands start.
const UINT kAboutItem = 0x0110;

// "id text" for each item, "separator" for separators.
std::vector<std::string> ItemsOf(HMENU hMenu)
{
    std::vector<std::string> items;
    for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i)
    {
        // Cleared for each item, so an item without text gives an empty string rather than the
        // text of the one before.
        char szText[64] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = szText;
        // The size includes the terminating null, so texts longer than 63 characters are cut.
        info.cch = sizeof(szText);
        ::GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &info);
        // The type decides first: a separator's identifier and text are left out of the result.
        items.push_back((info.fType & MFT_SEPARATOR) ? "separator" : Hex(info.wID) + " " + szText);
    }
    return items;
}

TEST(MenuTest, NoMenuGivesNoWrapper)
{
    EXPECT_EQ(nullptr, CMenu::FromHandle(nullptr));
}

TEST(MenuTest, WrapsAMenuWithoutOwningIt)
{
    HMENU hMenu = ::CreatePopupMenu();
    ASSERT_NE(nullptr, hMenu);
    CMenu* pMenu = CMenu::FromHandle(hMenu);
    ASSERT_NE(nullptr, pMenu);
    EXPECT_EQ(hMenu, pMenu->m_hMenu);
    // Until DeleteTempMap runs, the same handle has to give the same wrapper object.
    EXPECT_EQ(pMenu, CMenu::FromHandle(hMenu)) << "a second wrapper for the same menu";
    // This frees the wrapper, so pMenu must not be used from here on; the checks below go by the
    // handle.
    CMenu::DeleteTempMap();
    EXPECT_TRUE(::IsMenu(hMenu)) << "freeing the wrapper destroyed the menu";
    {
        CMenu menu;
        // The handle is put into the object directly, and the block then ends so that the
        // destructor has run before the menu is tested again.
        menu.m_hMenu = hMenu;
    }
    EXPECT_TRUE(::IsMenu(hMenu)) << "a CMenu going out of scope destroyed its menu";
    ::DestroyMenu(hMenu);
}

TEST(MenuTest, AppendsAtTheEnd)
{
    HMENU hMenu = ::CreatePopupMenu();
    ::AppendMenuA(hMenu, MF_STRING, 1, "One");
    ::AppendMenuA(hMenu, MF_STRING, 2, "Two");
    CMenu* pMenu = CMenu::FromHandle(hMenu);
    EXPECT_TRUE(pMenu->AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(pMenu->AppendMenu(MF_STRING, kAboutItem, "&About..."));
    // Identifiers appear in hexadecimal without padding, so kAboutItem, 0x0110, reads 0x110.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"0x1 One", "0x2 Two", "separator", "0x110 &About..."}),
        ItemsOf(hMenu));
    CMenu::DeleteTempMap();
    ::DestroyMenu(hMenu);
}

// Extends its system menu in OnInitDialog, through a temporary wrapper.
class SystemMenuDialog : public CDialog
{
public:
    SystemMenuDialog() : CDialog(IDD_TEST_KEYS) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // FALSE gives the window's own modifiable copy of the system menu; TRUE would reset it to
        // the default and drop appended items.
        CMenu* pSysMenu = CMenu::FromHandle(::GetSystemMenu(m_hWnd, FALSE));
        // A window without a system menu gives a null handle, for which FromHandle gives no
        // wrapper.
        if (pSysMenu != nullptr)
        {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, kAboutItem, "&About Keys test...");
        }
        return TRUE;
    }
};

using SystemMenuTest = FrameworkTest;

TEST_F(SystemMenuTest, TheItemsAppendedInInitialisationStayAtTheEndOfTheSystemMenu)
{
    SystemMenuDialog dlg;
    std::vector<std::string> lastItems;
    UiScript script(UiScript::ActionLog::On);
    script.Wait("the dialog is open", [] { return FindThreadWindow("Keys test") != nullptr; })
        .Do("read its system menu and end",
            [&]
            {
                HWND hDlg = FindThreadWindow("Keys test");
                // Read while the dialog is open, because its system menu goes away with the
                // window.
                const std::vector<std::string> items = ItemsOf(::GetSystemMenu(hDlg, FALSE));
                // With fewer than three items the range would start before the vector; lastItems
                // then stays empty and the size assertion after the run fails.
                if (items.size() >= 3)
                    lastItems.assign(items.end() - 3, items.end());
                PostCommand(hDlg, IDCANCEL);
            });
    RunModal(dlg, script);
    // What stood last before, then the two appended items.
    ASSERT_EQ(3u, lastItems.size());
    EXPECT_SEQUENCE((std::vector<std::string>{"separator", "0x110 &About Keys test..."}),
                    (std::vector<std::string>{lastItems[1], lastItems[2]}));
    // Had the two items been appended twice, or a separator already stood at the end, this place
    // would not hold an ordinary item.
    EXPECT_NE("separator", lastItems[0]);
}
}  // namespace
