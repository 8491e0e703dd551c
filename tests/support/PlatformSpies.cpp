/*
 * Swaps the program's imports for functions of its own, and hooks its own thread, to note what the
 * program asks of Windows before the call normally goes on to the real function. A replacement is
 * a plain callback with no object attached, so each constructor publishes its patch, settings or
 * spy in the file-level pointers below and the replacement reads them there. A second spy of the
 * same kind would overwrite those pointers and clear them when it goes. Notes end up in the shared
 * CallLog, in lists and maps a test can query, or in both.
 */
#include "PlatformSpies.h"

#include "CallLog.h"
#include "ThreadWindows.h"

#include "resource.h"

#include <commctrl.h>
#include <oleauto.h>

#include <algorithm>

namespace
{
// One spy of each kind at a time; the replacements find it here.
TextSpy* activeTextSpy = nullptr;
// Each patch pointer is filled by Install and nulled by SpyPatchRelease, so it is valid exactly as
// long as the SpyPatch that owns the patch.
ImportPatch* setDlgItemTextPatch = nullptr;
// Points to the caller's settings or to the spy's own defaults. The replacements read it on every
// call, so settings passed in must outlive the spy, and changes to them take effect at the next
// call.
DisplaySettings* textSettings = nullptr;
ImportPatch* sendMessagePatch = nullptr;
DisplaySettings* barSettings = nullptr;
DisplaySettings* timerSettings = nullptr;
ImportPatch* setTimerPatch = nullptr;
ImportPatch* killTimerPatch = nullptr;
ImportPatch* sysFreeStringPatch = nullptr;
ImportPatch* coCreateInstancePatch = nullptr;
HWND creationDialog = nullptr;
NameConversionSpy* activeConversionSpy = nullptr;
ImportPatch* wideCharToMultiBytePatch = nullptr;
DrawIconSpy* activeDrawIconSpy = nullptr;
ImportPatch* drawIconPatch = nullptr;
SentMessageRecorder* activeRecorder = nullptr;
DialogManagerKeys* activeKeyRecorder = nullptr;

// Function must repeat the real function's signature and calling convention, as the cast checks
// neither. The patch must still be in place, because the original address is read from it.
template <class Function>
Function OriginalOf(ImportPatch* pPatch)
{
    return reinterpret_cast<Function>(pPatch->Original());
}

// The deleter keeps the address of pActive, so that must be a variable that outlives the patch, as
// the file-level pointers do. A missing import fails the test without stopping it, and the patch
// is returned all the same; callers can ask Installed().
SpyPatch Install(const char* pszDll, const char* pszFunction, void* pReplacement,
                 ImportPatch*& pActive)
{
    SpyPatch patch(new ImportPatch(pszDll, pszFunction, pReplacement), SpyPatchRelease{&pActive});
    EXPECT_TRUE(patch->Installed()) << "the program does not import " << pszFunction;
    pActive = patch.get();
    return patch;
}
}  // namespace

std::string ControlName(int nID)
{
    static const struct
    {
        int nID;
        const char* pszName;
    } names[] = {
        {IDOK, "IDOK"},
        {IDCANCEL, "IDCANCEL"},
        {IDC_CONNECT, "IDC_CONNECT"},
        {IDC_DISCONNECT, "IDC_DISCONNECT"},
        {IDC_START, "IDC_START"},
        {IDC_TOBJ1_BAR, "IDC_TOBJ1_BAR"},
        {IDC_TOBJ1_MIN, "IDC_TOBJ1_MIN"},
        {IDC_TOBJ1_MAX, "IDC_TOBJ1_MAX"},
        {IDC_TOBJ1_VALUE, "IDC_TOBJ1_VALUE"},
        {IDC_TAMB_MIN, "IDC_TAMB_MIN"},
        {IDC_TAMB_MAX, "IDC_TAMB_MAX"},
        {IDC_TAMB_BAR, "IDC_TAMB_BAR"},
        {IDC_TAMB_VALUE, "IDC_TAMB_VALUE"},
        {IDC_STATUS, "IDC_STATUS"},
    };
    for (const auto& name : names)
    {
        if (name.nID == nID)
            return name.pszName;
    }
    return std::to_string(nID);
}

// nMax counts bytes of the source, not of the escaped result: "abcdef" with nMax 3 becomes
// "abc..." inside the quotes, while a text of exactly nMax bytes is not cut.
std::string Quoted(const std::string& text, size_t nMax)
{
    std::string result = "\"";
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i == nMax)
        {
            result += "...";
            break;
        }
        // Without the unsigned type, a byte such as 0xE9 could turn negative and print as
        // \xFFFFFFE9 instead of \xE9.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
            result += std::string("\\") + static_cast<char>(c);
        else if (c == '\n')
            result += "\\n";
        else if (c >= 0x20 && c < 0x7F)
            result += static_cast<char>(c);
        else
            result += Printf("\\x%02X", c);
    }
    return result + "\"";
}

// Goes by nLength rather than a terminator, so a NUL inside the string shows as \x0000. A newline
// has no short form here and shows as \x000A.
std::string QuotedWide(const wchar_t* psz, size_t nLength, size_t nMax)
{
    std::string result = "\"";
    for (size_t i = 0; i < nLength; ++i)
    {
        if (i == nMax)
        {
            result += "...";
            break;
        }
        const unsigned c = psz[i];
        if (c == '"' || c == '\\')
            result += std::string("\\") + static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7F)
            result += static_cast<char>(c);
        else
            result += Printf("\\x%04X", c);
    }
    return result + "\"";
}

// --- TextSpy -------------------------------------------------------------

TextSpy::TextSpy(DisplaySettings* pSettings) : m_pSettings(pSettings ? pSettings : &m_defaults)
{
    m_patch = Install("user32.dll", "SetDlgItemTextA", reinterpret_cast<void*>(&SetDlgItemTextSpy),
                      setDlgItemTextPatch);
    textSettings = m_pSettings;
    activeTextSpy = this;
}

TextSpy::~TextSpy()
{
    activeTextSpy = nullptr;
    textSettings = nullptr;
}

// A null text is kept as an empty string, and only the log entry tells the two apart, writing null
// without quotes.
BOOL WINAPI TextSpy::SetDlgItemTextSpy(HWND hDlg, int nID, LPCSTR lpszText)
{
    const std::string text = lpszText ? lpszText : "";
    // Kept before either setting is looked at, so sentTexts stays current with logging and passing
    // on both switched off.
    textSettings->sentTexts[nID] = text;
    if (textSettings->recordDisplay)
        CallLog::Get().Add("SetDlgItemText(" + ControlName(nID) + ", " +
                           (lpszText ? Quoted(text) : std::string("null")) + ")");
    if (activeTextSpy != nullptr)
        activeTextSpy->m_texts.emplace_back(nID, text);
    // The program is told the call succeeded although the control still shows its old text.
    if (!textSettings->passDisplayOn)
        return TRUE;
    return OriginalOf<BOOL(WINAPI*)(HWND, int, LPCSTR)>(setDlgItemTextPatch)(hDlg, nID, lpszText);
}

// --- BarSpy --------------------------------------------------------------

BarSpy::BarSpy(DisplaySettings* pSettings) : m_pSettings(pSettings ? pSettings : &m_defaults)
{
    m_patch = Install("user32.dll", "SendMessageA", reinterpret_cast<void*>(&SendMessageSpy),
                      sendMessagePatch);
    barSettings = m_pSettings;
}

BarSpy::~BarSpy()
{
    barSettings = nullptr;
}

// Every message the program sends through SendMessageA comes this way. Only the two bar messages
// to a live window are noted or held back; the rest go straight on.
LRESULT WINAPI BarSpy::SendMessageSpy(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Only what reaches a bar: a send to a control that is gone does nothing.
    const bool bBar = (nMsg == PBM_SETRANGE32 || nMsg == PBM_SETPOS) && ::IsWindow(hWnd);
    // The cast brings back the sign: a position of -50 travels in wParam as a huge unsigned number
    // and is stored as -50 again.
    if (bBar && nMsg == PBM_SETPOS)
        barSettings->sentPositions[::GetDlgCtrlID(hWnd)] = static_cast<int>(wParam);
    if (bBar && barSettings->recordDisplay)
    {
        const std::string bar = ControlName(::GetDlgCtrlID(hWnd));
        if (nMsg == PBM_SETRANGE32)
            CallLog::Get().Add(Printf("PBM_SETRANGE32(%s, %d, %d)", bar.c_str(),
                                      static_cast<int>(wParam), static_cast<int>(lParam)));
        else
            CallLog::Get().Add(Printf("PBM_SETPOS(%s, %d%s)", bar.c_str(), static_cast<int>(wParam),
                                      lParam == 0 ? "" : ", lParam not 0"));
    }
    // The real PBM_SETPOS would return the previous position; a message held back gives 0 instead.
    if (bBar && !barSettings->passDisplayOn)
        return 0;
    return OriginalOf<LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>(sendMessagePatch)(
        hWnd, nMsg, wParam, lParam);
}

// --- TimerSpy ------------------------------------------------------------

TimerSpy::TimerSpy(DisplaySettings* pSettings) : m_pSettings(pSettings ? pSettings : &m_defaults)
{
    m_setPatch = Install("user32.dll", "SetTimer", reinterpret_cast<void*>(&SetTimerSpy),
                         setTimerPatch);
    m_killPatch = Install("user32.dll", "KillTimer", reinterpret_cast<void*>(&KillTimerSpy),
                          killTimerPatch);
    timerSettings = m_pSettings;
}

TimerSpy::~TimerSpy()
{
    timerSettings = nullptr;
}

UINT_PTR WINAPI TimerSpy::SetTimerSpy(HWND hWnd, UINT_PTR nID, UINT nElapse, TIMERPROC pfn)
{
    auto* pOriginal = OriginalOf<UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC)>(setTimerPatch);
    // A timer without a window goes on unlogged and ignores the settings, so it keeps ticking even
    // while realTimer is cleared.
    if (hWnd == nullptr)
        return pOriginal(hWnd, nID, nElapse, pfn);
    // Has to run before timerResult is read below. With realTimer cleared, a callback that sets
    // timerResult to 0 makes this very call look like a failed SetTimer.
    if (timerSettings->beforeSetTimer)
        timerSettings->beforeSetTimer(hWnd);
    CallLog::Get().Add(Printf("SetTimer(%u, %u%s)", static_cast<unsigned>(nID), nElapse,
                              pfn ? ", with a procedure" : ""));
    if (!timerSettings->realTimer)
        return timerSettings->timerResult;
    return pOriginal(hWnd, nID, nElapse, pfn);
}

// Goes on to the system whatever the settings say, so the result is the system's own even when
// SetTimerSpy started no timer for this ID.
BOOL WINAPI TimerSpy::KillTimerSpy(HWND hWnd, UINT_PTR nID)
{
    if (hWnd != nullptr)
        CallLog::Get().Add(Printf("KillTimer(%u)", static_cast<unsigned>(nID)));
    return OriginalOf<BOOL(WINAPI*)(HWND, UINT_PTR)>(killTimerPatch)(hWnd, nID);
}

// --- StringFreeSpy -------------------------------------------------------

StringFreeSpy::StringFreeSpy()
{
    m_patch = Install("oleaut32.dll", "SysFreeString", reinterpret_cast<void*>(&SysFreeStringSpy),
                      sysFreeStringPatch);
}

StringFreeSpy::~StringFreeSpy()
{
}

void WINAPI StringFreeSpy::SysFreeStringSpy(BSTR bstr)
{
    // Logged before the free, as the text may not be read afterwards. SysStringLen takes the
    // length stored with the string, so characters after an inner NUL are shown too.
    CallLog::Get().Add("SysFreeString(" +
                       (bstr ? QuotedWide(bstr, ::SysStringLen(bstr)) : std::string("null")) + ")");
    OriginalOf<void(WINAPI*)(BSTR)>(sysFreeStringPatch)(bstr);
}

// --- CreationTimeTexts ---------------------------------------------------

CreationTimeTexts::CreationTimeTexts(HWND hDialog)
{
    // Set before the patch goes in, so that the first CoCreateInstance caught already finds the
    // dialog.
    creationDialog = hDialog;
    m_patch = Install("ole32.dll", "CoCreateInstance",
                      reinterpret_cast<void*>(&CoCreateInstanceSpy), coCreateInstancePatch);
}

CreationTimeTexts::~CreationTimeTexts()
{
    creationDialog = nullptr;
}

HRESULT WINAPI CreationTimeTexts::CoCreateInstanceSpy(REFCLSID rclsid, LPUNKNOWN pOuter,
                                                      DWORD dwContext, REFIID riid, LPVOID* ppv)
{
    // The texts are read before the real call, so they show what the user saw while the object was
    // still being created, not what the program sets once it has the result.
    CallLog::Get().Add("CoCreateInstance: IDC_STATUS " +
                       Quoted(WindowText(::GetDlgItem(creationDialog, IDC_STATUS))) +
                       ", IDC_START " +
                       Quoted(WindowText(::GetDlgItem(creationDialog, IDC_START))));
    return OriginalOf<HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)>(
        coCreateInstancePatch)(rclsid, pOuter, dwContext, riid, ppv);
}

// --- NameConversionSpy ---------------------------------------------------

NameConversionSpy::NameConversionSpy(Conversion conversion) : m_conversion(std::move(conversion))
{
    m_patch = Install("kernel32.dll", "WideCharToMultiByte",
                      reinterpret_cast<void*>(&WideCharToMultiByteSpy), wideCharToMultiBytePatch);
    activeConversionSpy = this;
}

NameConversionSpy::~NameConversionSpy()
{
    // The patch is declared first and so destroyed last. With the pointer cleared here, a call
    // arriving in between goes to the real function and does not touch the list being destroyed.
    activeConversionSpy = nullptr;
}

// Calls the original through the patch, so it needs a living NameConversionSpy. Going past the
// replacement, it adds no Call and cannot loop back into the test's conversion that uses it.
int NameConversionSpy::Real(UINT nCodePage, LPCWCH pszSource, int cchSource, LPSTR pszBuffer,
                            int cbBuffer)
{
    return OriginalOf<int(WINAPI*)(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL)>(
        wideCharToMultiBytePatch)(nCodePage, 0, pszSource, cchSource, pszBuffer, cbBuffer, nullptr,
                                  nullptr);
}

int WINAPI NameConversionSpy::WideCharToMultiByteSpy(UINT nCodePage, DWORD dwFlags,
                                                     LPCWCH pszSource, int cchSource,
                                                     LPSTR pszBuffer, int cbBuffer,
                                                     LPCCH pszDefaultChar, LPBOOL pbUsedDefaultChar)
{
    NameConversionSpy* pSpy = activeConversionSpy;
    int nResult;
    // A test's conversion is not given the flags or the default-character arguments; the record
    // below still notes them.
    if (pSpy != nullptr && pSpy->m_conversion)
        nResult = pSpy->m_conversion(nCodePage, pszSource, cchSource, pszBuffer, cbBuffer);
    else
        nResult = OriginalOf<int(WINAPI*)(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL)>(
            wideCharToMultiBytePatch)(nCodePage, dwFlags, pszSource, cchSource, pszBuffer, cbBuffer,
                                      pszDefaultChar, pbUsedDefaultChar);
    if (pSpy != nullptr)
    {
        Call call;
        call.nCodePage = nCodePage;
        call.dwFlags = dwFlags;
        // Copied up to the terminator whatever cchSource says, so the source must end in a NUL.
        call.source = pszSource ? std::wstring(pszSource) : std::wstring();
        call.cchSource = cchSource;
        call.cbBuffer = cbBuffer;
        call.bDefaultCharGiven = pszDefaultChar != nullptr;
        call.bUsedDefaultCharGiven = pbUsedDefaultChar != nullptr;
        call.nResult = nResult;
        pSpy->m_calls.push_back(call);
    }
    return nResult;
}

// --- DrawIconSpy ---------------------------------------------------------

DrawIconSpy::DrawIconSpy()
{
    m_patch = Install("user32.dll", "DrawIcon", reinterpret_cast<void*>(&DrawIconSpyFunction),
                      drawIconPatch);
    activeDrawIconSpy = this;
}

DrawIconSpy::~DrawIconSpy()
{
    activeDrawIconSpy = nullptr;
}

BOOL WINAPI DrawIconSpy::DrawIconSpyFunction(HDC hDC, int x, int y, HICON hIcon)
{
    if (activeDrawIconSpy != nullptr)
    {
        // Zeroed first, so rcClient stays an empty rectangle when the device context belongs to no
        // window and GetClientRect fails.
        Call call = {};
        call.hDC = hDC;
        call.x = x;
        call.y = y;
        call.hIcon = hIcon;
        // The replacement is given only a device context, so the window is looked up from it. All
        // measurements are taken before the icon is drawn.
        HWND hWnd = ::WindowFromDC(hDC);
        call.hWnd = hWnd;
        ::GetClientRect(hWnd, &call.rcClient);
        call.cxIcon = ::GetSystemMetrics(SM_CXICON);
        call.cyIcon = ::GetSystemMetrics(SM_CYICON);
        call.bIconic = ::IsIconic(hWnd) != FALSE;
        activeDrawIconSpy->m_calls.push_back(call);
    }
    return OriginalOf<BOOL(WINAPI*)(HDC, int, int, HICON)>(drawIconPatch)(hDC, x, y, hIcon);
}

// --- SentMessageRecorder -------------------------------------------------

SentMessageRecorder::SentMessageRecorder(std::vector<UINT> messages)
    : m_messages(std::move(messages))
{
    // Published before the hook is set, since the hook procedure drops whatever arrives while this
    // is null.
    activeRecorder = this;
    m_hHook = ::SetWindowsHookExA(WH_CALLWNDPROC, &HookProc, nullptr, ::GetCurrentThreadId());
    EXPECT_NE(m_hHook, nullptr) << "no WH_CALLWNDPROC hook";
}

SentMessageRecorder::~SentMessageRecorder()
{
    // Unhooked first, so that no message can reach the procedure once the recorder is on its way
    // out.
    if (m_hHook != nullptr)
        ::UnhookWindowsHookEx(m_hHook);
    activeRecorder = nullptr;
}

std::vector<SentMessageRecorder::Sent> SentMessageRecorder::To(HWND hWnd) const
{
    std::vector<Sent> result;
    std::copy_if(m_sent.begin(), m_sent.end(), std::back_inserter(result),
                 [&](const Sent& sent) { return hWnd == nullptr || sent.hWnd == hWnd; });
    return result;
}

// Runs before the window procedure gets the message, so a message sent from within a handler is
// listed after the one being handled. Posted messages do not pass through this kind of hook.
LRESULT CALLBACK SentMessageRecorder::HookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION && activeRecorder != nullptr)
    {
        const auto* pMessage = reinterpret_cast<const CWPSTRUCT*>(lParam);
        const auto& wanted = activeRecorder->m_messages;
        if (std::find(wanted.begin(), wanted.end(), pMessage->message) != wanted.end())
            activeRecorder->m_sent.push_back(
                {pMessage->hwnd, pMessage->message, pMessage->wParam, pMessage->lParam});
    }
    // The first argument is ignored by Windows, so null will do. The call keeps other hooks on the
    // thread working.
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// --- DialogManagerKeys ---------------------------------------------------

std::string DescribeKey(UINT message, WPARAM wParam, LPARAM lParam, HWND hTarget)
{
    const char* pszMessage = message == WM_KEYDOWN      ? "WM_KEYDOWN"
                             : message == WM_KEYUP      ? "WM_KEYUP"
                             : message == WM_CHAR       ? "WM_CHAR"
                             : message == WM_SYSKEYDOWN ? "WM_SYSKEYDOWN"
                             : message == WM_SYSKEYUP   ? "WM_SYSKEYUP"
                             : message == WM_SYSCHAR    ? "WM_SYSCHAR"
                                                        : "other";
    return Printf("%s(0x%02X, 0x%08lX) to %d", pszMessage, static_cast<unsigned>(wParam),
                  static_cast<unsigned long>(lParam), ::GetDlgCtrlID(hTarget));
}

// With a null dialog the hook is in place but records nothing until Watch names one, so the
// recorder can be made before the dialog exists.
DialogManagerKeys::DialogManagerKeys(HWND hDialog) : m_hDialog(hDialog)
{
    activeKeyRecorder = this;
    m_hHook = ::SetWindowsHookExA(WH_MSGFILTER, &HookProc, nullptr, ::GetCurrentThreadId());
    EXPECT_NE(m_hHook, nullptr) << "no WH_MSGFILTER hook";
}

DialogManagerKeys::~DialogManagerKeys()
{
    if (m_hHook != nullptr)
        ::UnhookWindowsHookEx(m_hHook);
    activeKeyRecorder = nullptr;
}

LRESULT CALLBACK DialogManagerKeys::HookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == MSGF_DIALOGBOX && activeKeyRecorder != nullptr && activeKeyRecorder->m_hDialog)
    {
        const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
        const HWND hDialog = activeKeyRecorder->m_hDialog;
        // IsChild also accepts controls nested deeper, but not the dialog itself, hence the
        // separate comparison. The key is turned into text at once, while its target window still
        // exists to give its identifier.
        if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
            (pMsg->hwnd == hDialog || ::IsChild(hDialog, pMsg->hwnd)))
            activeKeyRecorder->m_seen.push_back(
                DescribeKey(pMsg->message, pMsg->wParam, pMsg->lParam, pMsg->hwnd));
    }
    // A nonzero result would tell the dialog manager that the key was dealt with, so the recorder
    // gives no answer of its own and returns that of the next hook.
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}
