// Finds the About box among the test thread's windows, and reads what the
// About tests look at: system menus, window placement, the messages that
// reach the box, and the system commands that go on to default processing.
#pragma once

#include <ImportPatch.h>

#include <windows.h>

#include <functional>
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

// Test programs share one desktop, so another one may hold the foreground
// when a window of this thread opens; the window then gets neither the
// activation nor the focus. Activates the window within the thread, as the
// user's click on it would, and focuses its first tab stop if need be. The
// window that has the focus then, where a typed key goes.
HWND FocusIn(HWND hTop);

// Notes when this thread loses the activation to another program, after
// which what is active here says nothing about the program under test.
class ForegroundWatch
{
public:
    ForegroundWatch();
    ForegroundWatch(const ForegroundWatch&) = delete;
    ForegroundWatch& operator=(const ForegroundWatch&) = delete;
    ~ForegroundWatch();

    void Reset();
    bool Lost() const;

private:
    HHOOK m_hHook = nullptr;
};

// A UiScript wait that opens the About box from the active main dialog,
// looks at it, closes it and, once it is gone, looks at the main dialog. The
// cycle runs again (at most five times in all) while another program took
// the activation during it, since what is active here then says nothing.
class AboutCycle
{
public:
    AboutCycle(HWND* phMainDialog, std::function<void(HWND hAbout)> onOpen,
               std::function<void(HWND hAbout)> close, std::function<void()> onClosed);

    bool operator()();  // TRUE when the last cycle has ended

    int Cycles() const { return m_nCycles; }
    // The last cycle ran with the activation here throughout.
    bool Undisturbed() const { return m_bUndisturbed; }

private:
    enum class Phase
    {
        Open,
        AwaitBox,
        AwaitGone
    };

    HWND* m_phMainDialog;
    std::function<void(HWND)> m_onOpen;
    std::function<void(HWND)> m_close;
    std::function<void()> m_onClosed;
    ForegroundWatch m_watch;
    Phase m_phase = Phase::Open;
    HWND m_hAbout = nullptr;
    int m_nCycles = 0;
    bool m_bUndisturbed = false;
};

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
