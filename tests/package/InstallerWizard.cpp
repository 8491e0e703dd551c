// Drives the installer's wizard as a person would, from outside msiexec:
// waits for each page, reads it, takes its picture, and clicks, types and
// chooses with real input. The steps are the arguments, done in order:
//
//   installer_wizard SHOT-FOLDER STEP...
//
//   page:TEXT        waits (up to 60 s) for a setup page showing TEXT; it is
//                    the page the next steps act on; its texts are printed
//   shot:NAME        the page's picture, SHOT-FOLDER\NAME.bmp (the one taken
//                    when it appeared, if it is gone since)
//   click:LABEL      clicks the page's button or radio button LABEL (its
//                    text without the & of its access key)
//   feature:NAME:ENTRY clicks the icon of the feature NAME in the page's
//                    tree and the entry ENTRY of the menu it opens
//   folder:PATH      types PATH into the page's folder box
//   box              waits for a message box, prints its text and presses
//                    its default button
//   fits             every text of the page shows all of it: measured in the
//                    setup's font (Tahoma 8 pt), it needs no more height than
//                    its box has, and the box lies inside the page
//   gone             waits (up to 120 s) until no setup page is left
//   window:TITLE     waits (up to 60 s) for a window of another program
//                    with the caption TITLE, and acts on it as on a page
//   shows:TEXT       waits (up to 60 s) until the page shows TEXT
//
// Every bound is scaled by DUVANTEL_TIME_FACTOR. With
// DUVANTEL_WIZARD_WITHHOLD_MENU set, the click that opens a feature's menu is
// left out, so that the menu never comes: how the tests check that a wizard
// that does not answer fails within their own bounds.
//
// Exit status 0 when every step was done, 1 at the first that could not be
// (said on standard output), 2 on bad arguments.
#include "DesktopDriver.h"

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr DWORD kPageTimeoutMs = 60000;
constexpr DWORD kEndTimeoutMs = 120000;
// A feature's menu opens at once on an idle machine; on a busy one (every
// test running beside this one) it has taken more than 5 s.
constexpr DWORD kMenuTimeoutMs = 30000;

bool IsSetupPage(HWND hWnd)
{
    char szClass[32] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    return ::IsWindowVisible(hWnd) && std::strncmp(szClass, "MsiDialog", 9) == 0;
}

BOOL CALLBACK CollectPages(HWND hWnd, LPARAM lParam)
{
    if (IsSetupPage(hWnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> SetupPages()
{
    std::vector<HWND> pages;
    ::EnumWindows(&CollectPages, reinterpret_cast<LPARAM>(&pages));
    return pages;
}

BOOL CALLBACK CollectChildren(HWND hWnd, LPARAM lParam)
{
    if (::IsWindowVisible(hWnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> Controls(HWND hPage)
{
    std::vector<HWND> controls;
    ::EnumChildWindows(hPage, &CollectChildren, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

std::string ClassOf(HWND hWnd)
{
    char szClass[64] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    return szClass;
}

// A label as it reads, without the & that marks its access key.
std::string Label(HWND hWnd)
{
    std::string label;
    for (char c : WindowText(hWnd))
    {
        if (c != '&')
            label += c;
    }
    return label;
}

HWND FindControl(HWND hPage, const std::string& className, const std::string& label)
{
    for (HWND hControl : Controls(hPage))
    {
        if (ClassOf(hControl) == className && (label.empty() || Label(hControl) == label))
            return hControl;
    }
    return nullptr;
}

bool PageShows(HWND hPage, const std::string& text)
{
    for (HWND hControl : Controls(hPage))
    {
        if (Label(hControl).find(text) != std::string::npos)
            return true;
    }
    return false;
}

void PrintPage(HWND hPage)
{
    std::printf("page \"%s\"\n", WindowText(hPage).c_str());
    for (HWND hControl : Controls(hPage))
    {
        const std::string text = Label(hControl);
        if (!text.empty())
            std::printf("  %s: %s\n", ClassOf(hControl).c_str(), text.c_str());
    }
}

// The height the text needs in a box of this width, in the font the setup's
// texts use (its DefaultUIFont, Tahoma 8 pt), with the static control's own
// line breaking. Measured in this process, as a font made in the
// installer's process cannot be used here.
int NeededHeight(const std::string& text, int width)
{
    HDC hdc = ::GetDC(nullptr);
    LOGFONTA font = {};
    font.lfHeight = -::MulDiv(8, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(font.lfFaceName, "Tahoma");
    HFONT hFont = ::CreateFontIndirectA(&font);
    HGDIOBJ hOld = ::SelectObject(hdc, hFont);
    RECT rect = {0, 0, width, 0};
    ::DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &rect,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    ::SelectObject(hdc, hOld);
    ::DeleteObject(hFont);
    ::ReleaseDC(nullptr, hdc);
    return rect.bottom - rect.top;
}

BOOL CALLBACK CollectProgramWindows(HWND hWnd, LPARAM lParam)
{
    if (::IsWindowVisible(hWnd) && !IsSetupPage(hWnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

// Memory in the installer's process, for the tree's messages that pass a
// structure: the tree answers into its own process's memory.
class RemoteBuffer
{
public:
    RemoteBuffer(HWND hWnd, SIZE_T nBytes) : m_nBytes(nBytes)
    {
        DWORD nProcessId = 0;
        ::GetWindowThreadProcessId(hWnd, &nProcessId);
        m_hProcess = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                   nProcessId);
        if (m_hProcess)
            m_pMemory = ::VirtualAllocEx(m_hProcess, nullptr, nBytes, MEM_COMMIT, PAGE_READWRITE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    ~RemoteBuffer()
    {
        if (m_pMemory)
            ::VirtualFreeEx(m_hProcess, m_pMemory, 0, MEM_RELEASE);
        if (m_hProcess)
            ::CloseHandle(m_hProcess);
    }
    bool Valid() const { return m_pMemory != nullptr; }
    char* Address() const { return static_cast<char*>(m_pMemory); }
    bool Write(const void* pData, SIZE_T nBytes, SIZE_T nOffset = 0) const
    {
        return ::WriteProcessMemory(m_hProcess, Address() + nOffset, pData, nBytes, nullptr) != 0;
    }
    bool Read(void* pData, SIZE_T nBytes, SIZE_T nOffset = 0) const
    {
        return ::ReadProcessMemory(m_hProcess, Address() + nOffset, pData, nBytes, nullptr) != 0;
    }

private:
    HANDLE m_hProcess = nullptr;
    void* m_pMemory = nullptr;
    SIZE_T m_nBytes;
};

std::string TreeItemText(HWND hTree, HTREEITEM hItem)
{
    RemoteBuffer buffer(hTree, sizeof(TVITEMA) + 256);
    if (!buffer.Valid())
        return {};
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.pszText = buffer.Address() + sizeof item;
    item.cchTextMax = 256;
    char szText[256] = {};
    if (!buffer.Write(&item, sizeof item) ||
        !::SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(buffer.Address())) ||
        !buffer.Read(szText, sizeof szText - 1, sizeof item))
        return {};
    return szText;
}

// The item's label's rectangle, in screen co-ordinates.
bool TreeItemRect(HWND hTree, HTREEITEM hItem, RECT& rect)
{
    RemoteBuffer buffer(hTree, sizeof(RECT));
    // TVM_GETITEMRECT takes the item in the RECT it fills.
    std::memcpy(&rect, &hItem, sizeof hItem);
    if (!buffer.Valid() || !buffer.Write(&rect, sizeof rect) ||
        !::SendMessageA(hTree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(buffer.Address())) ||
        !buffer.Read(&rect, sizeof rect))
        return false;
    ::MapWindowPoints(hTree, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return true;
}

HTREEITEM FindTreeItem(HWND hTree, HTREEITEM hFirst, const std::string& name)
{
    for (HTREEITEM hItem = hFirst; hItem;
         hItem = reinterpret_cast<HTREEITEM>(
             ::SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(hItem))))
    {
        if (TreeItemText(hTree, hItem) == name)
            return hItem;
        HTREEITEM hChild = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(hItem)));
        if (HTREEITEM hFound = FindTreeItem(hTree, hChild, name))
            return hFound;
    }
    return nullptr;
}

void TypeText(const std::string& text)
{
    for (char c : text)
    {
        INPUT inputs[2] = {};
        for (INPUT& input : inputs)
        {
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = static_cast<unsigned char>(c);
            input.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        ::SendInput(2, inputs, sizeof(INPUT));
        ::Sleep(10);  // the pacing of the input, as a person types
    }
}

BOOL CALLBACK FindMessageBoxIn(HWND hWnd, LPARAM lParam)
{
    char szClass[16] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    if (std::strcmp(szClass, "#32770") != 0 || !::IsWindowVisible(hWnd) ||
        ::GetDlgItem(hWnd, 0xFFFF) == nullptr)
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    return FALSE;
}

// The pop-up menu open on the desktop.
HWND FindMenuWindow()
{
    return FindPopupMenu();
}

// A message box's text is the static control with the identifier 0xFFFF.
HWND FindMessageBox()
{
    HWND hFound = nullptr;
    ::EnumWindows(&FindMessageBoxIn, reinterpret_cast<LPARAM>(&hFound));
    return hFound;
}

// The menu of a feature in Wine's feature tree.
constexpr const char* kMenuEntries[] = {"Install feature locally", "Install entire feature",
                                        "Install on demand", "Don't install"};
constexpr int kMenuEntryCount = static_cast<int>(sizeof kMenuEntries / sizeof kMenuEntries[0]);

int EntryIndex(const std::string& entry)
{
    for (int i = 0; i < kMenuEntryCount; ++i)
    {
        if (entry == kMenuEntries[i])
            return i;
    }
    return -1;
}

class Wizard
{
public:
    explicit Wizard(std::string shots) : m_shots(std::move(shots)) {}

    bool Do(const std::string& step)
    {
        std::printf("step %s\n", step.c_str());
        const size_t colon = step.find(':');
        const std::string verb = step.substr(0, colon);
        const std::string argument = colon == std::string::npos ? std::string()
                                                                : step.substr(colon + 1);
        if (verb == "page")
            return WaitForPage(argument);
        if (verb == "box")
            return AnswerBox();
        if (verb == "window")
            return WaitForWindow(argument);
        if (verb == "gone")
            return WaitUntil([] { return SetupPages().empty(); }, kEndTimeoutMs) ||
                   Failed("a setup page is still open");
        if (verb == "shot")
            return m_hPage ? Shot(argument) : Failed("no page to take a picture of");
        if (!m_hPage || !::IsWindow(m_hPage))
            return Failed("no page to act on");
        if (verb == "click")
            return Click(argument);
        if (verb == "feature")
            return ChooseFeature(argument);
        if (verb == "folder")
            return TypeFolder(argument);
        if (verb == "fits")
            return TextsFit();
        if (verb == "shows")
            return WaitUntil([&] { return PageShows(m_hPage, argument); }, kPageTimeoutMs) ||
                   Failed("the page does not show \"" + argument + "\"");
        return Failed("unknown step");
    }

private:
    static bool Failed(const std::string& why)
    {
        std::printf("FAIL %s\n", why.c_str());
        return false;
    }

    bool WaitForPage(const std::string& text)
    {
        HWND hFound = nullptr;
        WaitUntil(
            [&]
            {
                for (HWND hPage : SetupPages())
                {
                    if (PageShows(hPage, text))
                    {
                        hFound = hPage;
                        return true;
                    }
                }
                return false;
            },
            kPageTimeoutMs);
        if (!hFound)
            return Failed("no setup page shows \"" + text + "\"");
        m_hPage = hFound;
        // A page the installer shows only while it works (the progress) may
        // be gone by the time a picture is asked for: one is taken at once.
        ::GetWindowRect(m_hPage, &m_pageRect);
        m_firstPicture = m_shots + "\\first-picture.bmp";
        SaveScreenshot(m_firstPicture, m_pageRect);
        BringToFront(m_hPage);
        // The page draws itself, and the tree fills in, after it appears:
        // once its thread answers, that is done.
        if (!Answers(m_hPage))
            return Failed("the page \"" + text + "\" does not answer");
        PrintPage(m_hPage);
        return true;
    }

    bool WaitForWindow(const std::string& title)
    {
        HWND hFound = nullptr;
        WaitUntil(
            [&]
            {
                std::vector<HWND> windows;
                ::EnumWindows(&CollectProgramWindows, reinterpret_cast<LPARAM>(&windows));
                for (HWND hWnd : windows)
                {
                    if (WindowText(hWnd) == title)
                        hFound = hWnd;
                }
                return hFound != nullptr;
            },
            kPageTimeoutMs);
        if (!hFound)
            return Failed("no window \"" + title + "\"");
        m_hPage = hFound;
        BringToFront(m_hPage);
        PrintPage(m_hPage);
        return true;
    }

    bool TextsFit()
    {
        RECT page;
        ::GetClientRect(m_hPage, &page);
        ::MapWindowPoints(m_hPage, nullptr, reinterpret_cast<POINT*>(&page), 2);
        bool bAll = true;
        for (HWND hControl : Controls(m_hPage))
        {
            const std::string text = WindowText(hControl);
            if (ClassOf(hControl) != "Static" || text.empty())
                continue;
            RECT box;
            ::GetClientRect(hControl, &box);
            const int needed = NeededHeight(text, box.right);
            RECT onScreen;
            ::GetWindowRect(hControl, &onScreen);
            const bool bInside = onScreen.left >= page.left && onScreen.top >= page.top &&
                                 onScreen.right <= page.right && onScreen.bottom <= page.bottom;
            std::printf("  fits: %d of %ld pixels high%s: %s\n", needed, box.bottom,
                        bInside ? "" : ", outside the page", text.c_str());
            if (needed > box.bottom || !bInside)
                bAll = Failed("the text does not fit its box: " + text);
        }
        return bAll;
    }

    bool Shot(const std::string& name)
    {
        const std::string path = m_shots + "\\" + name + ".bmp";
        RECT rect;
        if (::IsWindow(m_hPage) && ::GetWindowRect(m_hPage, &rect))
            return SaveScreenshot(path, rect) || Failed("cannot save " + path);
        return ::CopyFileA(m_firstPicture.c_str(), path.c_str(), FALSE) ||
               Failed("the page is gone, and its first picture cannot be copied to " + path);
    }

    bool Click(const std::string& label)
    {
        HWND hButton = FindControl(m_hPage, "Button", label);
        if (!hButton)
            return Failed("the page has no button \"" + label + "\"");
        if (!::IsWindowEnabled(hButton))
            return Failed("the button \"" + label + "\" is disabled");
        BringToFront(m_hPage);
        ClickAtCentre(hButton);
        return true;
    }

    bool ChooseFeature(const std::string& argument)
    {
        const size_t colon = argument.find(':');
        if (colon == std::string::npos)
            return Failed("feature:NAME:ENTRY");
        const std::string name = argument.substr(0, colon);
        const std::string entry = argument.substr(colon + 1);
        HWND hTree = FindControl(m_hPage, WC_TREEVIEWA, "");
        if (!hTree)
            return Failed("the page has no feature tree");
        HTREEITEM hRoot = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        HTREEITEM hItem = FindTreeItem(hTree, hRoot, name);
        RECT rect;
        if (!hItem || !TreeItemRect(hTree, hItem, rect))
            return Failed("the tree has no feature \"" + name + "\"");
        BringToFront(m_hPage);
        // Chosen first, so that the page describes it; the icon's click
        // waits until the tree has taken this one, so that a busy machine
        // cannot run the two together.
        ClickAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        WaitUntil(
            [&]
            {
                return reinterpret_cast<HTREEITEM>(
                           ::SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0)) == hItem;
            });
        // The icon is just left of the label: a click on it opens the menu
        // of what can become of the feature. A click the page did not get
        // (another window in front for a moment) is given once more, late
        // enough that a menu merely slow to open has opened by then (a
        // second click would close it), within the one bound.
        HWND hMenuWindow = nullptr;
        const DWORD kMenuWaitsMs[] = {kMenuTimeoutMs * 2 / 3, kMenuTimeoutMs / 3};
        for (DWORD nWaitMs : kMenuWaitsMs)
        {
            if (std::getenv("DUVANTEL_WIZARD_WITHHOLD_MENU") == nullptr)
            {
                BringToFront(m_hPage);
                ClickAt(rect.left - 9, (rect.top + rect.bottom) / 2);
            }
            if (WaitUntil([&] { return (hMenuWindow = FindMenuWindow()) != nullptr; }, nWaitMs))
                break;
        }
        if (!hMenuWindow)
            return Failed("no menu for \"" + name + "\" within " +
                          std::to_string(Scaled(kMenuTimeoutMs) / 1000) + " s");
        // Wine keeps a menu's entries in the process that made it, where
        // another process cannot read them: they are found by their place in
        // the menu, all of one height, in the order Wine's tree has them.
        const int index = EntryIndex(entry);
        RECT menuRect;
        ::GetWindowRect(hMenuWindow, &menuRect);
        SaveScreenshot(m_shots + "\\menu.bmp", menuRect);
        const int border = ::GetSystemMetrics(SM_CYEDGE) + 1;
        const int height = (menuRect.bottom - menuRect.top - 2 * border) / kMenuEntryCount;
        if (index >= 0)
        {
            ClickAt((menuRect.left + menuRect.right) / 2,
                    menuRect.top + border + index * height + height / 2);
            // The click has been handled once the menu is gone, and what it
            // chose once the page's thread answers again.
            if (!WaitUntil([&] { return !::IsWindowVisible(hMenuWindow); }) || !Answers(m_hPage))
                return Failed("the menu's entry \"" + entry + "\" was not taken");
            PrintPage(m_hPage);
            return true;
        }
        PressKey(VK_ESCAPE);
        return Failed("the menu has no entry \"" + entry + "\"");
    }

    bool TypeFolder(const std::string& path)
    {
        HWND hEdit = FindControl(m_hPage, "Edit", "");
        if (!hEdit)
            return Failed("the page has no folder box");
        BringToFront(m_hPage);
        ClickAtCentre(hEdit);
        PressKey(VK_END);
        for (size_t i = WindowText(hEdit).size(); i > 0; --i)
            PressKey(VK_BACK);
        TypeText(path);
        // Typed once the box shows it all.
        const bool bTyped = WaitUntil([&] { return WindowText(hEdit) == path; });
        std::printf("  folder: %s\n", WindowText(hEdit).c_str());
        return bTyped || Failed("the folder box shows something else");
    }

    bool AnswerBox()
    {
        HWND hBox = nullptr;
        WaitUntil([&] { return (hBox = FindMessageBox()) != nullptr; }, kPageTimeoutMs);
        if (!hBox)
            return Failed("no message box");
        std::printf("  box \"%s\": %s\n", WindowText(hBox).c_str(),
                    WindowText(::GetDlgItem(hBox, 0xFFFF)).c_str());
        const LRESULT defaultButton = ::SendMessageA(hBox, DM_GETDEFID, 0, 0);
        const WPARAM button = HIWORD(defaultButton) == DC_HASDEFID ? LOWORD(defaultButton) : IDOK;
        ::PostMessageA(hBox, WM_COMMAND, button, 0);
        return true;
    }

    std::string m_shots;
    HWND m_hPage = nullptr;
    RECT m_pageRect = {};
    std::string m_firstPicture;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: installer_wizard SHOT-FOLDER STEP...\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    Wizard wizard(argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        if (!wizard.Do(argv[i]))
            return 1;
        std::fflush(stdout);
    }
    return 0;
}
