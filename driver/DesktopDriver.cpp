#include "DesktopDriver.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

// A child still running is ended here, so it does not outlive this object. That comes before the
// handles are closed, because Running and Kill both need the process handle.
ProgramUnderTest::~ProgramUnderTest()
{
    if (Running())
        Kill();
    if (m_info.hProcess != nullptr)
        ::CloseHandle(m_info.hProcess);
    if (m_info.hThread != nullptr)
        ::CloseHandle(m_info.hThread);
}

// Copies this process's environment without the variables to be replaced, then appends the new
// values. Each entry ends in a NUL and one more NUL ends the block.
std::string EnvironmentBlockWith(
    const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::string block;
    LPCH pszEnvironment = ::GetEnvironmentStringsA();
    for (const char* p = pszEnvironment; *p != '\0'; p += std::strlen(p) + 1)
    {
        bool bReplaced = false;
        // Names compare without regard to case, and the "=" is part of the comparison: a new
        // "Path" replaces "PATH=..." but leaves "PATHEXT=..." alone.
        for (const auto& variable : environment)
            bReplaced |= _strnicmp(p, (variable.first + "=").c_str(), variable.first.size() + 1) ==
                         0;
        if (!bReplaced)
            block.append(p).push_back('\0');
    }
    ::FreeEnvironmentStringsA(pszEnvironment);
    for (const auto& variable : environment)
        block.append(variable.first + "=" + variable.second).push_back('\0');
    block.push_back('\0');
    return block;
}

bool ProgramUnderTest::Start(const std::string& exePath,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& arguments)
{
    std::string block = EnvironmentBlockWith(environment);
    // The quotes keep a path with spaces together as the first argument. The arguments are
    // appended as given, so the caller quotes them where needed.
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return ::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, &block[0],
                            nullptr, &startup, &m_info) != FALSE;
}

bool ProgramUnderTest::WaitForExit(DWORD nTimeoutMs)
{
    return m_info.hProcess != nullptr &&
           ::WaitForSingleObject(m_info.hProcess, Scaled(nTimeoutMs)) == WAIT_OBJECT_0;
}

void ProgramUnderTest::Kill()
{
    if (m_info.hProcess != nullptr)
    {
        ::TerminateProcess(m_info.hProcess, 1);
        ::WaitForSingleObject(m_info.hProcess, Scaled(5000));
    }
}

bool ProgramUnderTest::Running() const
{
    return m_info.hProcess != nullptr && ::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD ProgramUnderTest::ExitCode() const
{
    // A process that has not ended also reports STILL_ACTIVE, so the code is meaningful only after
    // the exit, for example once WaitForExit returns true.
    DWORD nCode = STILL_ACTIVE;
    ::GetExitCodeProcess(m_info.hProcess, &nCode);
    return nCode;
}

namespace
{
struct DialogSearch
{
    DWORD nProcessId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessDialogs(HWND hWnd, LPARAM lParam)
{
    auto* pSearch = reinterpret_cast<DialogSearch*>(lParam);
    DWORD nProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &nProcessId);
    char szClass[16] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    // "#32770" is the system's window class for dialogs, and message boxes have it too. Hidden
    // dialogs are passed over.
    if (nProcessId == pSearch->nProcessId && ::IsWindowVisible(hWnd) &&
        std::strcmp(szClass, "#32770") == 0)
        pSearch->found.push_back(hWnd);
    // TRUE keeps the enumeration going, so that all top-level windows are examined.
    return TRUE;
}

std::vector<HWND> ProcessDialogs(DWORD nProcessId)
{
    DialogSearch search = {nProcessId, {}};
    ::EnumWindows(&CollectProcessDialogs, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

constexpr DWORD kInputGapMs = 30;
constexpr DWORD kPointerSettleMs = 150;

void SendKeys(const std::vector<std::pair<WORD, bool>>& keys)
{
    std::vector<INPUT> inputs;
    for (const auto& [vk, bUp] : keys)
    {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    }
    // One event at a time, a little apart, as a person types: the pacing
    // of the input, not an ordering (what follows waits on what it needs).
    for (INPUT& input : inputs)
    {
        ::SendInput(1, &input, sizeof(INPUT));
        ::Sleep(kInputGapMs);
    }
}
}  // namespace

bool Answers(HWND hWnd, DWORD nTimeoutMs)
{
    DWORD_PTR nResult = 0;
    return ::SendMessageTimeoutA(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, Scaled(nTimeoutMs), &nResult) !=
           0;
}

namespace
{
HWND FocusOf(DWORD nThreadId)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(nThreadId, &info) ? info.hwndFocus : nullptr;
}

struct MenuSearch
{
    DWORD nProcessId;
    HWND hFound;
};

BOOL CALLBACK FindMenuIn(HWND hWnd, LPARAM lParam)
{
    auto* pSearch = reinterpret_cast<MenuSearch*>(lParam);
    char szClass[16] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    DWORD nProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &nProcessId);
    if (std::strcmp(szClass, "#32768") != 0 || !::IsWindowVisible(hWnd) ||
        (pSearch->nProcessId != 0 && nProcessId != pSearch->nProcessId))
        return TRUE;
    pSearch->hFound = hWnd;
    return FALSE;
}
}  // namespace

bool InputHandled(DWORD nThreadId, DWORD nTimeoutMs)
{
    const HWND hBefore = FocusOf(nThreadId);
    PressKey(VK_TAB);
    return WaitUntil([&] { return FocusOf(nThreadId) != hBefore; }, nTimeoutMs);
}

HWND FindPopupMenu(DWORD nProcessId)
{
    MenuSearch search = {nProcessId, nullptr};
    ::EnumWindows(&FindMenuIn, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

// The caption must match exactly, including case; with several matches the first one enumerated is
// returned, and with none, null.
HWND ProgramUnderTest::FindDialog(const char* pszCaption) const
{
    for (HWND hWnd : ProcessDialogs(m_info.dwProcessId))
    {
        if (WindowText(hWnd) == pszCaption)
            return hWnd;
    }
    return nullptr;
}

// A message box is told from other dialogs only by its absence from hKnown, so the caller lists
// there the dialogs already open, the main one included.
std::vector<HWND> ProgramUnderTest::MessageBoxes(const std::vector<HWND>& hKnown) const
{
    std::vector<HWND> boxes;
    for (HWND hWnd : ProcessDialogs(m_info.dwProcessId))
    {
        if (std::find(hKnown.begin(), hKnown.end(), hWnd) == hKnown.end())
            boxes.push_back(hWnd);
    }
    return boxes;
}

std::string Utf8(const wchar_t* pszText)
{
    // The count includes the terminating NUL: "5°" needs 4 bytes and yields a string of 3. Empty
    // text counts 1 and a failed conversion 0, and both return an empty string.
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 1)
        return {};
    std::string text(static_cast<size_t>(nBytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, pszText, -1, &text[0], nBytes, nullptr, nullptr);
    text.pop_back();  // the terminating NUL
    return text;
}

std::string WindowText(HWND hWnd)
{
    wchar_t szText[1024] = {};
    DWORD_PTR nResult = 0;
    if (hWnd == nullptr ||
        !::SendMessageTimeoutW(hWnd, WM_GETTEXT, sizeof szText / sizeof szText[0],
                               reinterpret_cast<LPARAM>(szText), SMTO_ABORTIFHUNG, Scaled(5000),
                               &nResult))
        return {};
    return Utf8(szText);
}

std::string ControlText(HWND hDialog, int nID)
{
    return WindowText(::GetDlgItem(hDialog, nID));
}

int BarPosition(HWND hBar)
{
    return static_cast<int>(::SendMessageA(hBar, PBM_GETPOS, 0, 0));
}

std::pair<int, int> BarRange(HWND hBar)
{
    // TRUE asks the bar for its lower limit and FALSE for its upper one.
    return {static_cast<int>(::SendMessageA(hBar, PBM_GETRANGE, TRUE, 0)),
            static_cast<int>(::SendMessageA(hBar, PBM_GETRANGE, FALSE, 0))};
}

void BringToFront(HWND hWnd)
{
    ::SetForegroundWindow(hWnd);
    // The switch may come late or be refused by the system, so this waits up to two seconds; the
    // caller is not told whether it happened.
    WaitUntil([&] { return ::GetForegroundWindow() == hWnd; }, 2000);
}

void ClickAtCentre(HWND hWnd)
{
    RECT rect;
    ::GetWindowRect(hWnd, &rect);
    ClickAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void ClickAt(int x, int y)
{
    const int cx = ::GetSystemMetrics(SM_CXSCREEN);
    const int cy = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (INPUT& input : inputs)
    {
        input.type = INPUT_MOUSE;
        input.mi.dx = (x * 65536 + cx / 2) / cx;
        input.mi.dy = (y * 65536 + cy / 2) / cy;
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    // The pointer goes there first and settles; then move, press and release
    // in one call: under Wine on an X server, a pause between the move and
    // the press can let the X server's own pointer events move the cursor.
    // Those events come from the X server to the program's process, where
    // this process cannot see them: the settling is a pacing of the input
    // (scaled, as a busy X server is slower), not an ordering; whoever
    // clicks waits for what the click does.
    ::SendInput(1, inputs, sizeof(INPUT));
    ::Sleep(Scaled(kPointerSettleMs));
    ::SendInput(3, inputs, sizeof(INPUT));
    ::Sleep(Scaled(kPointerSettleMs) * 2 / 3);
}

void PressKey(WORD vk)
{
    SendKeys({{vk, false}, {vk, true}});
}

void PressWithAlt(WORD vk)
{
    // Alt goes down first and up last, so the key is both pressed and released while Alt is held.
    SendKeys({{VK_MENU, false}, {vk, false}, {vk, true}, {VK_MENU, true}});
}

bool SaveScreenshot(const std::string& path)
{
    const RECT desktop = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return SaveScreenshot(path, desktop);
}

bool SaveScreenshot(const std::string& path, const RECT& area)
{
    const int cx = area.right - area.left;
    const int cy = area.bottom - area.top;
    HDC hScreen = ::GetDC(nullptr);
    HDC hMemory = ::CreateCompatibleDC(hScreen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;  // bottom-up, as BMP files store it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hBitmap = ::CreateDIBSection(hScreen, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    bool bSaved = false;
    if (hBitmap != nullptr)
    {
        // The previous object is selected back before the bitmap is deleted, since a bitmap should
        // not be deleted while a device context holds it. The flush completes pending drawing
        // before the pixels are read directly.
        HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
        ::BitBlt(hMemory, 0, 0, cx, cy, hScreen, area.left, area.top, SRCCOPY);
        ::GdiFlush();
        // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) &
        // ~3 gives 16.
        const DWORD nStride = (static_cast<DWORD>(cx) * 3 + 3) & ~3u;
        const DWORD nImage = nStride * static_cast<DWORD>(cy);
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + nImage;
        HANDLE hFile = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile != INVALID_HANDLE_VALUE)
        {
            DWORD nWritten = 0;
            // The parts go out in file order, and the first failed write skips the rest; the
            // result is then false, though the file already created remains.
            bSaved = ::WriteFile(hFile, &file, sizeof file, &nWritten, nullptr) &&
                     ::WriteFile(hFile, &info.bmiHeader, sizeof info.bmiHeader, &nWritten,
                                 nullptr) &&
                     ::WriteFile(hFile, pBits, nImage, &nWritten, nullptr);
            ::CloseHandle(hFile);
        }
        ::SelectObject(hMemory, hOld);
        ::DeleteObject(hBitmap);
    }
    ::DeleteDC(hMemory);
    ::ReleaseDC(nullptr, hScreen);
    return bSaved;
}
