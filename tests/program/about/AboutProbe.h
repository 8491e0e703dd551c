// Finds the About box among the test thread's windows, and reads what the
// About tests look at: system menus, window placement, the messages that
// reach the box, and the system commands that go on to default processing.
#pragma once

#include <ImportPatch.h>

#include <windows.h>

#include <string>
#include <vector>

inline constexpr char kAboutCaption[] = "About DuvantelExample";

// The visible framework dialog of this thread, other than the main dialog,
// with the About box's caption; null while there is none.
HWND FindAboutBox(HWND hMainDialog);

// "main dialog", "About box" or the handle, for the logs.
std::string WindowName(HWND hWnd, HWND hMainDialog);

// One line per menu entry: "separator" or "0x0010 \"&About DuvantelExample...\"".
std::vector<std::string> DescribeMenu(HMENU hMenu);
// The entry's state as MIIM_STATE gives it.
UINT MenuItemState(HMENU hMenu, int nPosition);

// Twice the centre of a rectangle, so that odd extents stay exact.
POINT DoubledCentre(const RECT& rect);
RECT WindowRect(HWND hWnd);
RECT WorkAreaOf(HWND hWnd);
std::string DescribeRect(const RECT& rect);

// Logs to the CallLog the commands, system commands and WM_CLOSE that reach
// one window, as "About box WM_COMMAND(IDOK)", by subclassing it. The
// framework puts the dialog manager's procedure back when the window goes.
void LogCommandsOf(HWND hWnd, std::string name);

// While it lives, every WM_SYSCOMMAND that a framework window hands on to
// its default procedure is logged as "default WM_SYSCOMMAND(main dialog,
// 0x0020, 0x00ABCDEF)", and the marker message as "marker(main dialog)".
class DefaultProcessingSpy
{
public:
    explicit DefaultProcessingSpy(HWND* phMainDialog);
    DefaultProcessingSpy(const DefaultProcessingSpy&) = delete;
    DefaultProcessingSpy& operator=(const DefaultProcessingSpy&) = delete;
    ~DefaultProcessingSpy();

    bool Installed() const { return m_patch.Installed(); }

    // Posted to a window after other input; logged when the window's default
    // processing gets it, so everything posted before it has been handled.
    static constexpr UINT kMarker = WM_APP + 0x51;

private:
    ImportPatch m_patch;
};
