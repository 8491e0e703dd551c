// The About item of the main dialog's system menu: a separator and the item
// after the system's own entries, appended once when the dialog initialises,
// and nothing appended when the menu or the item's text is missing.
#include "AboutProbe.h"

#include <CallLog.h>
#include <DialogHarness.h>
#include <ImportPatch.h>

#include "resource.h"

#include <algorithm>
#include <functional>

namespace
{
// Written in the format of DescribeMenu, because both tests compare these strings with its output.
const std::vector<std::string> kAboutEntries = {"separator",
                                                "0x0010 \"&About DuvantelExample...\""};

// Looks only at the start of each entry, so the command is found whatever its text. The space
// after the number keeps a longer one, such as 0x00100, from matching.
bool HasAboutCommand(const std::vector<std::string>& menu)
{
    return std::any_of(menu.begin(), menu.end(),
                       [](const std::string& entry) { return entry.rfind("0x0010 ", 0) == 0; });
}

// Nine entries give the first seven. A menu with fewer than two gives an empty list, as end() - 2
// would then point before the beginning.
std::vector<std::string> WithoutLastTwo(const std::vector<std::string>& menu)
{
    return {menu.begin(), menu.size() >= 2 ? menu.end() - 2 : menu.begin()};
}

// Steps: once the dialog shows, readMain reads its menu and the About box is
// opened from it; the box (its handle in hAbout) has its own system menu
// read into aboutMenu, and is closed.
UiScript& ReadTheMenusAroundTheAboutBox(UiScript& script, ExampleDlgUnderTest& dlg,
                                        std::function<void()> readMain, HWND& hAbout,
                                        std::vector<std::string>& aboutMenu)
{
    // The steps run later, when the dialog does, and hold references to dlg, hAbout and aboutMenu,
    // so the caller's variables must outlive the run. Only readMain is copied. The script is
    // returned so that the caller can chain its own closing steps.
    return script
        .Wait("dialog", [&dlg] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("read the system menu, open the About box",
            [&dlg, readMain]
            {
                // Runs before the command is posted, so the main menu is read, and the set-up
                // spies disarmed, before the box asks for anything.
                readMain();
                ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            })
        .Wait("About box",
              [&dlg, &hAbout] { return (hAbout = FindAboutBox(dlg.m_hWnd)) != nullptr; })
        .Do("read its system menu, OK",
            [&hAbout, &aboutMenu]
            {
                // FALSE reads the menu as it stands; TRUE would reset it to the system's default.
                // It has to be read before the click, while the box still exists.
                aboutMenu = DescribeMenu(::GetSystemMenu(hAbout, FALSE));
                ClickButton(hAbout, IDOK);
            })
        .Wait("About box gone", [&hAbout] { return !::IsWindow(hAbout); });
}
}  // namespace

TEST_F(DialogTest, SystemMenuEndsWithSeparatorThenAboutItemAndTheAboutBoxMenuHasNeither)
{
    ExampleDlgUnderTest dlg;
    UiScript script;
    HWND hAbout = nullptr;
    std::vector<std::string> mainMenu, aboutMenu, mainMenuAfterAbout;
    UINT nAboutItemState = 0;
    ReadTheMenusAroundTheAboutBox(
        script, dlg,
        [&]
        {
            HMENU hMenu = ::GetSystemMenu(dlg.m_hWnd, FALSE);
            mainMenu = DescribeMenu(hMenu);
            // Positions count from zero, so this is the last entry. That it is the About item is
            // checked separately, through the tail of mainMenu.
            nAboutItemState = MenuItemState(hMenu, ::GetMenuItemCount(hMenu) - 1);
        },
        hAbout, aboutMenu)
        .Do("read the system menu again, Close",
            [&]
            {
                mainMenuAfterAbout = DescribeMenu(::GetSystemMenu(dlg.m_hWnd, FALSE));
                ClickButton(dlg.m_hWnd, IDOK);
            });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    // Also guards the end() - 2 below, which needs at least two entries.
    ASSERT_GT(mainMenu.size(), kAboutEntries.size()) << "the system's own entries come first";
    const std::vector<std::string> tail(mainMenu.end() - 2, mainMenu.end());
    EXPECT_SEQUENCE(kAboutEntries, tail);
    EXPECT_EQ(nAboutItemState & (MFS_GRAYED | MFS_DISABLED), 0u) << "the About item can be chosen";
    // The About box has the same kind of system menu, with the system's
    // entries only: exactly those precede the two that were appended.
    EXPECT_FALSE(HasAboutCommand(aboutMenu));
    EXPECT_SEQUENCE(WithoutLastTwo(mainMenu), aboutMenu);
    // Showing the box appends nothing more.
    EXPECT_SEQUENCE(mainMenu, mainMenuAfterAbout);
}

namespace
{
// What the dialog's initialisation asks of the system menu and the string
// table, logged while armed; the failure a case wants, injected.
struct MenuSetUpSpy
{
    // While false, the three replacements just pass calls through and log nothing.
    bool bArmed = false;
    bool bNoSystemMenu = false;
    bool bNoAboutString = false;
    // Points to the dialog's handle member instead of holding a handle, because the window does
    // not exist yet when the spy is filled in.
    HWND* phMainDialog = nullptr;
    // The menu last handed out while armed, null if its absence was injected; SpyAppendMenu
    // recognises the system menu by it.
    HMENU hSystemMenu = nullptr;
    // This and the next two point to local variables of the test body, and are valid only while it
    // runs.
    ImportPatch* pGetSystemMenu = nullptr;
    ImportPatch* pLoadString = nullptr;
    ImportPatch* pAppendMenu = nullptr;
};
// Global because the replacements must keep the exact Windows signatures, which leave no room for
// a context argument.
MenuSetUpSpy spy;

HMENU WINAPI SpyGetSystemMenu(HWND hWnd, BOOL bRevert)
{
    // The real function is reached through the patch, since a call by name could come back here.
    auto original = reinterpret_cast<decltype(&::GetSystemMenu)>(spy.pGetSystemMenu->Original());
    if (!spy.bArmed)
        return original(hWnd, bRevert);
    // An injected failure leaves the window's real menu alone, so the test can still read it once
    // disarmed.
    HMENU hMenu = spy.bNoSystemMenu ? nullptr : original(hWnd, bRevert);
    spy.hSystemMenu = hMenu;
    CallLog::Get().Add(Printf("GetSystemMenu(%s, %s)%s",
                              WindowName(hWnd, *spy.phMainDialog).c_str(),
                              bRevert ? "TRUE" : "FALSE", hMenu ? "" : " = none"));
    return hMenu;
}

int WINAPI SpyLoadString(HINSTANCE hInstance, UINT nID, LPSTR pszBuffer, int nBufferMax)
{
    auto original = reinterpret_cast<decltype(&::LoadStringA)>(spy.pLoadString->Original());
    if (!spy.bArmed)
        return original(hInstance, nID, pszBuffer, nBufferMax);
    // A null name gives the handle of the executable, which tells the program's own strings from
    // those of another module, such as a framework DLL.
    const bool bFromProgram = hInstance == ::GetModuleHandleA(nullptr);
    // Only this one string is made to fail; all others load as usual.
    if (spy.bNoAboutString && nID == IDS_ABOUTBOX)
    {
        // As for a string the module does not hold.
        CallLog::Get().Add(
            Printf("LoadStringA(%s, %u) = 0", bFromProgram ? "program" : "other", nID));
        // Leaves an empty string for a caller that ignores the result, but writes nothing into a
        // buffer of size zero.
        if (nBufferMax > 0)
            pszBuffer[0] = '\0';
        return 0;
    }
    // The length leaves out the terminating null: "&About DuvantelExample..." gives 25, ampersand
    // and dots included.
    const int nLength = original(hInstance, nID, pszBuffer, nBufferMax);
    CallLog::Get().Add(
        Printf("LoadStringA(%s, %u) = %d", bFromProgram ? "program" : "other", nID, nLength));
    return nLength;
}

BOOL WINAPI SpyAppendMenu(HMENU hMenu, UINT nFlags, UINT_PTR nID, LPCSTR pszItem)
{
    auto original = reinterpret_cast<decltype(&::AppendMenuA)>(spy.pAppendMenu->Original());
    if (spy.bArmed)
    {
        // Without the null test, a null handle would pass for the system menu when hSystemMenu is
        // null as well.
        const std::string menu = hMenu != nullptr && hMenu == spy.hSystemMenu ? "system menu"
                                                                              : "other menu";
        // Compares whole values because MF_STRING is zero and cannot be tested as a bit. Any
        // combination of flags shows up in hexadecimal and fails the comparison.
        const std::string flags = nFlags == MF_SEPARATOR ? "MF_SEPARATOR"
                                  : nFlags == MF_STRING  ? "MF_STRING"
                                                         : Printf("0x%X", nFlags);
        // A separator comes with a null text, from which no std::string may be built.
        const std::string item = pszItem == nullptr ? "null" : "\"" + std::string(pszItem) + "\"";
        CallLog::Get().Add(Printf("AppendMenuA(%s, %s, 0x%04X, %s)", menu.c_str(), flags.c_str(),
                                  static_cast<unsigned>(nID), item.c_str()));
    }
    // Outside the condition, so entries are really appended, armed or not, and the menu read later
    // shows the effect of the logged calls.
    return original(hMenu, nFlags, nID, pszItem);
}

struct MenuSetUpCase
{
    const char* name;
    bool bNoSystemMenu;
    bool bNoAboutString;
    // The complete log in order, so one extra call fails the case as surely as a missing one.
    std::vector<std::string> expectedCalls;
    bool bItemAppended;
};

const MenuSetUpCase kMenuSetUpCases[] = {
    {"MenuAndStringPresent",
     false,
     false,
     {"GetSystemMenu(main dialog, FALSE)", "LoadStringA(program, 101) = 25",
      "AppendMenuA(system menu, MF_SEPARATOR, 0x0000, null)",
      "AppendMenuA(system menu, MF_STRING, 0x0010, \"&About DuvantelExample...\")"},
     true},
    // The string is not looked for when there is no menu to put it in.
    {"NoSystemMenu", true, false, {"GetSystemMenu(main dialog, FALSE) = none"}, false},
    {"AboutStringMissing",
     false,
     true,
     {"GetSystemMenu(main dialog, FALSE)", "LoadStringA(program, 101) = 0"},
     false},
};

// Lets the test framework print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const MenuSetUpCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class AboutItemSetUp : public DialogTest, public ::testing::WithParamInterface<MenuSetUpCase>
{
};
}  // namespace

TEST_P(AboutItemSetUp, AppendsSeparatorAndItemOnlyWithMenuAndText)
{
    const MenuSetUpCase& testCase = GetParam();
    ExampleDlgUnderTest dlg;
    ImportPatch getSystemMenu("user32.dll", "GetSystemMenu",
                              reinterpret_cast<void*>(&SpyGetSystemMenu));
    ImportPatch loadString("user32.dll", "LoadStringA", reinterpret_cast<void*>(&SpyLoadString));
    ImportPatch appendMenu("user32.dll", "AppendMenuA", reinterpret_cast<void*>(&SpyAppendMenu));
    // With a patch missing, its calls would go unlogged and the injected failure might never
    // happen, so the case stops here.
    ASSERT_TRUE(getSystemMenu.Installed() && loadString.Installed() && appendMenu.Installed());
    // The spy outlives each case, so handles and flags from the previous one are cleared first.
    spy = MenuSetUpSpy{};
    spy.phMainDialog = &dlg.m_hWnd;
    spy.pGetSystemMenu = &getSystemMenu;
    spy.pLoadString = &loadString;
    spy.pAppendMenu = &appendMenu;
    spy.bNoSystemMenu = testCase.bNoSystemMenu;
    spy.bNoAboutString = testCase.bNoAboutString;

    UiScript script;
    HWND hAbout = nullptr;
    std::vector<std::string> mainMenu, aboutMenu;
    ReadTheMenusAroundTheAboutBox(
        script, dlg,
        [&]
        {
            spy.bArmed = false;  // initialisation is over
            // Disarmed, this gets the real menu even in the NoSystemMenu case, and adds nothing to
            // the log.
            mainMenu = DescribeMenu(::GetSystemMenu(dlg.m_hWnd, FALSE));
        },
        hAbout, aboutMenu)
        .Do("Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    // Armed only now and disarmed in the script's first action, so the log covers the dialog's
    // initialisation but not the About box's.
    spy.bArmed = true;
    EXPECT_EQ(RunDialog(dlg, script), IDOK) << "the dialog works on";
    // Covers a run that ended before the script got as far as disarming.
    spy.bArmed = false;

    EXPECT_SEQUENCE(testCase.expectedCalls, CallLog::Get().Entries());
    if (testCase.bItemAppended)
    {
        // The box's menu stands for the system's own entries, so no fixed list of them is needed:
        // with 7 there, 9 are expected in the main menu.
        std::vector<std::string> expectedMenu = aboutMenu;
        expectedMenu.insert(expectedMenu.end(), kAboutEntries.begin(), kAboutEntries.end());
        EXPECT_SEQUENCE(expectedMenu, mainMenu);
    }
    else
    {
        // The system's entries only, like the About box's own menu.
        EXPECT_FALSE(HasAboutCommand(mainMenu));
        EXPECT_SEQUENCE(aboutMenu, mainMenu);
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(About, AboutItemSetUp, ::testing::ValuesIn(kMenuSetUpCases),
                         [](const ::testing::TestParamInfo<MenuSetUpCase>& row)
                         { return std::string(row.param.name); });
