// Records, in the call log, what the dialog asks of the platform: the texts
// it sets, its bars, its timer calls, the strings it frees, the conversion
// of the device name, the icon it draws, the messages and keys its windows
// get. Each spy replaces the program's imports for as long as it lives and
// calls the real function on (unless its settings say otherwise). One
// vocabulary for every test:
//
//   "SetDlgItemText(IDC_STATUS, "Disconnected")"   "SetTimer(1, 500)"
//   "PBM_SETRANGE32(IDC_TOBJ1_BAR, -50, 50)"        "KillTimer(1)"
//   "PBM_SETPOS(IDC_TAMB_BAR, 26)"                  "SysFreeString("Fake Sensor")"
#pragma once

#include "ImportPatch.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A spy's replacement of one import, found by the replacement function
// through the place it was installed in (to call the original on); taking
// it out clears that place.
struct SpyPatchRelease
{
    ImportPatch** ppInstalled;
    void operator()(ImportPatch* pPatch) const
    {
        *ppInstalled = nullptr;
        delete pPatch;
    }
};
using SpyPatch = std::unique_ptr<ImportPatch, SpyPatchRelease>;

// What the text, bar and timer spies do with the calls they see. The
// defaults record every call and pass it on.
struct DisplaySettings
{
    // Bars and texts are logged only while this is set; timer calls always.
    bool recordDisplay = true;
    // While this is cleared, the bar positions and texts the program sends
    // are kept (below) but not passed on to the controls, which spares the
    // controls' own redrawing where only what the program sends matters.
    bool passDisplayOn = true;
    // While this is cleared, SetTimer on a window starts no system timer and
    // gives back timerResult, so that ticks come only from the test sending
    // WM_TIMER itself.
    bool realTimer = true;
    UINT_PTR timerResult = 1;
    // Called with the window before each of its SetTimer calls is logged and
    // answered, so that a test can give each call a result of its own by
    // setting timerResult.
    std::function<void(HWND)> beforeSetTimer;

    // The last position sent to each bar and the last text set to each
    // control, by control identifier, since the last ForgetSent.
    std::map<int, int> sentPositions;
    std::map<int, std::string> sentTexts;
    void ForgetSent()
    {
        sentPositions.clear();
        sentTexts.clear();
    }
};

// The control's identifier as a name ("IDC_STATUS"), or its number.
std::string ControlName(int nID);

// A text as a C string literal, quotes included, with bytes outside
// printable ASCII as \xNN and texts longer than nMax cut with "...".
std::string Quoted(const std::string& text, size_t nMax = 80);
std::string QuotedWide(const wchar_t* psz, size_t nLength, size_t nMax = 80);

// "SetDlgItemText(IDC_STATUS, "Disconnected")", and the full text of the
// last one per control.
class TextSpy
{
public:
    explicit TextSpy(DisplaySettings* pSettings = nullptr);
    TextSpy(const TextSpy&) = delete;
    TextSpy& operator=(const TextSpy&) = delete;
    ~TextSpy();

    bool Installed() const { return m_patch && m_patch->Installed(); }
    // Every text set, whole, in order, with its control.
    const std::vector<std::pair<int, std::string>>& TextsSet() const { return m_texts; }

private:
    static BOOL WINAPI SetDlgItemTextSpy(HWND hDlg, int nID, LPCSTR lpszText);

    DisplaySettings m_defaults;
    DisplaySettings* m_pSettings;
    SpyPatch m_patch;
    std::vector<std::pair<int, std::string>> m_texts;
};

// "PBM_SETRANGE32(IDC_TOBJ1_BAR, -50, 50)", "PBM_SETPOS(IDC_TAMB_BAR, 26)":
// the bar messages the program sends, signed as it passes them.
class BarSpy
{
public:
    explicit BarSpy(DisplaySettings* pSettings = nullptr);
    BarSpy(const BarSpy&) = delete;
    BarSpy& operator=(const BarSpy&) = delete;
    ~BarSpy();

    bool Installed() const { return m_patch && m_patch->Installed(); }

private:
    static LRESULT WINAPI SendMessageSpy(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

    DisplaySettings m_defaults;
    DisplaySettings* m_pSettings;
    SpyPatch m_patch;
};

// "SetTimer(1, 500)", "KillTimer(1)" for the timers of windows (the UI
// script's own thread timer is not one of them).
class TimerSpy
{
public:
    explicit TimerSpy(DisplaySettings* pSettings = nullptr);
    TimerSpy(const TimerSpy&) = delete;
    TimerSpy& operator=(const TimerSpy&) = delete;
    ~TimerSpy();

    bool Installed() const
    {
        return m_setPatch && m_setPatch->Installed() && m_killPatch->Installed();
    }

private:
    static UINT_PTR WINAPI SetTimerSpy(HWND hWnd, UINT_PTR nID, UINT nElapse, TIMERPROC pfn);
    static BOOL WINAPI KillTimerSpy(HWND hWnd, UINT_PTR nID);

    DisplaySettings m_defaults;
    DisplaySettings* m_pSettings;
    SpyPatch m_setPatch;
    SpyPatch m_killPatch;
};

// "SysFreeString("Fake Sensor")", "SysFreeString(null)".
class StringFreeSpy
{
public:
    StringFreeSpy();
    StringFreeSpy(const StringFreeSpy&) = delete;
    StringFreeSpy& operator=(const StringFreeSpy&) = delete;
    ~StringFreeSpy();

private:
    static void WINAPI SysFreeStringSpy(BSTR bstr);

    SpyPatch m_patch;
};

// Logs, when the program creates an object with CoCreateInstance, what the
// status line and the Start button show at that moment:
// "CoCreateInstance: IDC_STATUS "Disconnected", IDC_START "&Start"".
class CreationTimeTexts
{
public:
    explicit CreationTimeTexts(HWND hDialog);
    CreationTimeTexts(const CreationTimeTexts&) = delete;
    CreationTimeTexts& operator=(const CreationTimeTexts&) = delete;
    ~CreationTimeTexts();

private:
    static HRESULT WINAPI CoCreateInstanceSpy(REFCLSID rclsid, LPUNKNOWN pOuter, DWORD dwContext,
                                              REFIID riid, LPVOID* ppv);

    SpyPatch m_patch;
};

// The program's calls of WideCharToMultiByte, each with its arguments; a
// test may put another conversion in place of the real one (the code page
// the program asked for is passed to it).
class NameConversionSpy
{
public:
    struct Call
    {
        UINT nCodePage;
        DWORD dwFlags;
        std::wstring source;  // up to its NUL
        int cchSource;
        int cbBuffer;  // 0: the size was asked for
        bool bDefaultCharGiven;
        bool bUsedDefaultCharGiven;
        int nResult;
    };
    using Conversion = std::function<int(UINT nCodePage, LPCWCH pszSource, int cchSource,
                                         LPSTR pszBuffer, int cbBuffer)>;

    explicit NameConversionSpy(Conversion conversion = nullptr);
    NameConversionSpy(const NameConversionSpy&) = delete;
    NameConversionSpy& operator=(const NameConversionSpy&) = delete;
    ~NameConversionSpy();

    const std::vector<Call>& Calls() const { return m_calls; }
    // The real function, for the test's own conversions.
    static int Real(UINT nCodePage, LPCWCH pszSource, int cchSource, LPSTR pszBuffer, int cbBuffer);

private:
    static int WINAPI WideCharToMultiByteSpy(UINT nCodePage, DWORD dwFlags, LPCWCH pszSource,
                                             int cchSource, LPSTR pszBuffer, int cbBuffer,
                                             LPCCH pszDefaultChar, LPBOOL pbUsedDefaultChar);

    SpyPatch m_patch;
    Conversion m_conversion;
    std::vector<Call> m_calls;
};

// The program's DrawIcon calls, with what the dialog's window measured at
// that moment.
class DrawIconSpy
{
public:
    struct Call
    {
        HDC hDC;
        HWND hWnd;  // the window the device context belongs to
        int x;
        int y;
        HICON hIcon;
        RECT rcClient;  // of the window the device context belongs to
        int cxIcon;
        int cyIcon;
        bool bIconic;
    };

    DrawIconSpy();
    DrawIconSpy(const DrawIconSpy&) = delete;
    DrawIconSpy& operator=(const DrawIconSpy&) = delete;
    ~DrawIconSpy();

    const std::vector<Call>& Calls() const { return m_calls; }

private:
    static BOOL WINAPI DrawIconSpyFunction(HDC hDC, int x, int y, HICON hIcon);

    SpyPatch m_patch;
    std::vector<Call> m_calls;
};

// The messages sent to one window on this thread while it lives (a
// WH_CALLWNDPROC hook), as (message, wParam, lParam); only those listed.
class SentMessageRecorder
{
public:
    struct Sent
    {
        HWND hWnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    explicit SentMessageRecorder(std::vector<UINT> messages);
    SentMessageRecorder(const SentMessageRecorder&) = delete;
    SentMessageRecorder& operator=(const SentMessageRecorder&) = delete;
    ~SentMessageRecorder();

    // Sent to that window (or to any window when null).
    std::vector<Sent> To(HWND hWnd) const;

private:
    static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam);

    HHOOK m_hHook = nullptr;
    std::vector<UINT> m_messages;
    std::vector<Sent> m_sent;
};

// The keyboard messages the dialog manager is given for one window and its
// controls (IsDialogMessage offers each to the thread's WH_MSGFILTER hooks
// with MSGF_DIALOGBOX before it acts on it), as
// "WM_KEYDOWN(VK 0x09, 0x000F0001) to 3".
class DialogManagerKeys
{
public:
    explicit DialogManagerKeys(HWND hDialog = nullptr);
    DialogManagerKeys(const DialogManagerKeys&) = delete;
    DialogManagerKeys& operator=(const DialogManagerKeys&) = delete;
    ~DialogManagerKeys();

    // The dialog whose messages count; may be set once it exists.
    void Watch(HWND hDialog) { m_hDialog = hDialog; }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam);

    HHOOK m_hHook = nullptr;
    HWND m_hDialog;
    std::vector<std::string> m_seen;
};

// A keyboard message as DialogManagerKeys writes it.
std::string DescribeKey(UINT message, WPARAM wParam, LPARAM lParam, HWND hTarget);
