// The main job, as a person does it: Connect, Start, a few seconds of
// readings, Stop, the About box, Close. It follows what the program shows:
// every message box is reported and dismissed, and the steps that no longer
// make sense are left out (no readings without a connection). Prints what
// it saw, in UTF-8 with LF line ends, and saves screenshots.
//
//   walkthrough.exe [--without-component | --end-session] PROGRAM.EXE SCREENSHOT-FOLDER
//
// The simulator's own variables (faults, seed, trace) pass through the
// environment to the program. Without a fault plan the exit status is 0
// only when everything went as on a healthy device. With one
// (DUVANTEL_SIM_FAULTS set), a different path is expected, and the status
// says whether the program behaved soundly: it did not crash, every message
// box was one of its own, and it ended normally on Close.
//
// --without-component: no device component is registered (a fresh install
// without the simulator). Connect must then say "Cannot connect to device",
// and the program must behave soundly.
//
// --end-session: after the readings, while polling, the user logs off:
// what Windows sends then is sent to the main dialog, and once
// WM_ENDSESSION has returned the process is ended, as Windows ends it. What
// the program did for the device is in the simulator's trace.
#include "DesktopDriver.h"

#include <device/ModuleProtocol.h>
#include <resource.h>
#include <ui/MessageTexts.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
// The program's polling period, for how long a reading may take to change.
constexpr DWORD kPollPeriodMs = ModuleProtocol::kPollPeriodMs;

bool bFaultPlan = false;
bool bWithoutComponent = false;
bool bEndSession = false;
int unsound = 0;     // the program misbehaved: always a failure
int unexpected = 0;  // the healthy path was left: a failure only without a fault plan

void Check(bool bOk, const std::string& what)
{
    std::printf("  %s %s\n", bOk ? "ok  " : "FAIL", what.c_str());
    if (!bOk)
        ++unsound;
}

void Expect(bool bOk, const std::string& what)
{
    std::printf("  %s %s\n", bOk ? "ok  " : (bFaultPlan ? "not " : "FAIL"), what.c_str());
    if (!bOk)
        ++unexpected;
}

bool ParseNumber(const std::string& text, double& value)
{
    char* pEnd = nullptr;
    value = std::strtod(text.c_str(), &pEnd);
    return !text.empty() && pEnd != nullptr && *pEnd == '\0';
}

// A text on one line, its line breaks shown as \n.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::string folder;
int shot = 0;

// What is on the desktop now: the program's windows painted first (a paint
// sent to them, answered once done).
void Screenshot(const char* name)
{
    ::RedrawWindow(::GetDesktopWindow(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\%02d-%s.bmp", folder.c_str(), ++shot, name);
    Check(SaveScreenshot(path), std::string("screenshot ") + name);
}

struct Channel
{
    const char* name;
    int nValue, nBar, nMin, nMax;
};
const Channel channels[] = {
    {"Tobj1", IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR, IDC_TOBJ1_MIN, IDC_TOBJ1_MAX},
    {"Tamb", IDC_TAMB_VALUE, IDC_TAMB_BAR, IDC_TAMB_MIN, IDC_TAMB_MAX},
};

bool IsProgramMessage(const std::string& caption, const std::string& text)
{
    for (const ProgramMessage& message : kProgramMessages)
    {
        if (caption == message.pszCaption && text == message.pszText)
            return true;
    }
    return false;
}

// Which Windows it runs on: the program, a 32-bit one like this driver,
// runs under WoW64 on 64-bit Windows, with the registry's 32-bit view.
void PrintWindowsKind()
{
    BOOL bWow64 = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &bWow64))
        std::printf("  Windows: 32-bit or 64-bit, not known (IsWow64Process failed)\n");
    else if (bWow64)
        std::printf("  Windows: 64-bit; the program runs as a 32-bit process (WoW64)\n");
    else
        std::printf("  Windows: 32-bit\n");
}

ProgramUnderTest program;
HWND hMain = nullptr;
HWND hAbout = nullptr;
int boxes = 0;
std::string lastBox;  // the text of the latest message box
bool bEnded = false;

// False once the program has ended by itself; says so the first time.
bool Alive()
{
    if (bEnded)
        return false;
    if (program.Running())
        return true;
    bEnded = true;
    Check(false, "the program is still running (it ended by itself, status " +
                     std::to_string(program.ExitCode()) + ")");
    return false;
}

// The program's dialogs other than its main dialog and About box.
std::vector<HWND> OpenBoxes()
{
    std::vector<HWND> found;
    for (HWND hWnd : program.MessageBoxes({hMain, hAbout}))
    {
        const std::string caption = WindowText(hWnd);
        if (caption != "DuvantelExample" && caption != "About DuvantelExample")
            found.push_back(hWnd);
    }
    return found;
}

// Reports every message box open now and dismisses it with Enter, as a
// person would; returns how many there were.
int DismissBoxes()
{
    int nHere = 0;
    for (;;)
    {
        const std::vector<HWND> open = OpenBoxes();
        if (open.empty())
            return nHere;
        HWND hBox = open.front();
        Check(Answers(hBox), "the box answers");
        const std::string caption = WindowText(hBox);
        const std::string text = WindowText(::GetDlgItem(hBox, 0xFFFF));
        std::printf("  message box \"%s\": \"%s\"\n", OneLine(caption).c_str(),
                    OneLine(text).c_str());
        lastBox = text;
        if (++boxes == 1)
            Screenshot("message-box");
        Check(IsProgramMessage(caption, text), "it is one of the program's messages");
        BringToFront(hBox);
        PressKey(VK_RETURN);
        const bool bGone = WaitUntil([&] { return !::IsWindow(hBox) || !::IsWindowVisible(hBox); },
                                     5000);
        Check(bGone, "Enter dismisses it");
        ++nHere;
        if (!bGone)
            return nHere;
    }
}

// Waits until the condition holds, a message box opens or the program
// ends; then reports and dismisses the boxes. True when the condition held.
template <class Condition>
bool WaitForOutcome(Condition condition, DWORD nTimeoutMs = 10000)
{
    WaitUntil([&] { return condition() || !OpenBoxes().empty() || !program.Running(); },
              nTimeoutMs);
    const bool bHeld = condition();
    DismissBoxes();
    return bHeld;
}

void Click(int nID)
{
    BringToFront(hMain);
    ClickAtCentre(::GetDlgItem(hMain, nID));
}

bool Connect()
{
    std::printf("click Connect\n");
    Click(IDC_CONNECT);
    const int nBefore = boxes;
    const bool bConnected = WaitForOutcome(
        [] { return ControlText(hMain, IDC_STATUS).rfind("Connected to ", 0) == 0; });
    if (!Alive())
        return false;
    std::printf("  status \"%s\"\n", ControlText(hMain, IDC_STATUS).c_str());
    if (bWithoutComponent)
    {
        Check(!bConnected && boxes == nBefore + 1 && lastBox == kCannotConnectText,
              "without the component, Connect says \"Cannot connect to device\"");
        return false;
    }
    Expect(bConnected, "the status line names the device");
    Expect(boxes == nBefore, "no message box");
    return bConnected;
}

bool Start()
{
    std::printf("click Start\n");
    Click(IDC_START);
    const int nBefore = boxes;
    const bool bPolling = WaitForOutcome([] { return ControlText(hMain, IDC_START) == "&Stop"; });
    if (!Alive())
        return false;
    Expect(bPolling, "the button reads Stop");
    Expect(boxes == nBefore, "no message box");
    if (bPolling)
        std::printf(
            "  limits: Tobj1 %s..%s, Tamb %s..%s\n", ControlText(hMain, IDC_TOBJ1_MIN).c_str(),
            ControlText(hMain, IDC_TOBJ1_MAX).c_str(), ControlText(hMain, IDC_TAMB_MIN).c_str(),
            ControlText(hMain, IDC_TAMB_MAX).c_str());
    return bPolling;
}

// What a channel shows: its text and its bar.
struct Shown
{
    std::string text;
    int nPosition = 0;
    std::pair<int, int> range;
    bool bOneTick = false;  // text and bar as one tick left them
};

// A tick sets a channel's bar, then its text, and may run between any two
// messages to the program. So the bar is asked between two readings of the
// text, and taken when both agree and all three were answered within half
// the poll period: then at most one tick can have run in between, and it
// would have changed the text (unless it gave the same reading, to a tenth
// of a degree). A device slower than the poll period keeps the program
// busy from tick to tick, so that every answer waits for a tick; the
// attempts wait a little longer each time, to meet a gap, for about a
// second, and when they find none the bar is not shown.
Shown ReadChannel(const Channel& channel)
{
    constexpr DWORD kWithinOneTickMs = 250;
    const DWORD kAttemptsMs = Scaled(1000);
    HWND hBar = ::GetDlgItem(hMain, channel.nBar);
    Shown shown;
    shown.range = BarRange(hBar);  // set by Start, fixed while polling
    const DWORD nFirst = ::GetTickCount();
    for (DWORD nTry = 0; !shown.bOneTick && ::GetTickCount() - nFirst < kAttemptsMs; ++nTry)
    {
        ::Sleep(nTry * 60);  // the attempts' spacing, to meet a gap between ticks
        const DWORD nStart = ::GetTickCount();
        const std::string before = ControlText(hMain, channel.nValue);
        shown.nPosition = BarPosition(hBar);
        shown.text = ControlText(hMain, channel.nValue);
        shown.bOneTick = shown.text == before && ::GetTickCount() - nStart < kWithinOneTickMs;
    }
    return shown;
}

bool Polling()
{
    return ControlText(hMain, IDC_START) == "&Stop";
}

// One reading of both channels, printed; false when it is not a number
// inside the limits.
bool PrintReading(int nSample, std::set<std::string> (&seen)[2])
{
    Shown shown[2];
    for (int i = 0; i < 2; ++i)
        shown[i] = ReadChannel(channels[i]);
    // Polling may have ended while the reading was taken: what the dialog
    // shows then is no reading.
    if (!Polling())
        return true;
    bool bInside = true;
    std::printf("  reading %d:", nSample);
    for (int i = 0; i < 2; ++i)
    {
        const Channel& channel = channels[i];
        const Shown& one = shown[i];
        if (one.bOneTick)
            std::printf("  %s %s C (bar %d in %d..%d)", channel.name, one.text.c_str(),
                        one.nPosition, one.range.first, one.range.second);
        else
            std::printf("  %s %s C (bar not read within one tick)", channel.name, one.text.c_str());
        double value = 0, lower = 0, upper = 0;
        const bool bNumbers = ParseNumber(one.text, value) &&
                              ParseNumber(ControlText(hMain, channel.nMin), lower) &&
                              ParseNumber(ControlText(hMain, channel.nMax), upper);
        if (!bNumbers || value < lower - 0.5 || value > upper ||
            (one.bOneTick && (one.nPosition < one.range.first || one.nPosition > one.range.second)))
        {
            std::printf(" <- not a reading inside the limits");
            bInside = false;
        }
        seen[i].insert(one.text);
    }
    std::printf("\n");
    return bInside;
}

void WatchReadings()
{
    std::set<std::string> seen[2];
    bool bAllInside = true;
    std::string last = ControlText(hMain, IDC_TOBJ1_VALUE);
    for (int nSample = 0; nSample < 8 && Alive(); ++nSample)
    {
        // The next tick: Tobj1's text changes (a reading that stays the same,
        // "---" under a fault, is taken after two poll periods), unless
        // polling ends or a box opens.
        WaitUntil(
            [&]
            {
                return ControlText(hMain, IDC_TOBJ1_VALUE) != last || !Polling() ||
                       !OpenBoxes().empty() || !program.Running();
            },
            2 * kPollPeriodMs);
        last = ControlText(hMain, IDC_TOBJ1_VALUE);
        if (!Polling())
        {
            std::printf("  polling has stopped: no more readings\n");
            break;
        }
        bAllInside &= PrintReading(nSample + 1, seen);
        DismissBoxes();
        if (nSample == 3)
            Screenshot("polling");
    }
    Expect(bAllInside, "every reading is a number inside the limits");
    Expect(seen[0].size() >= 3 && seen[1].size() >= 2, "the readings change from tick to tick");
}

void Stop()
{
    if (!Polling())
    {
        std::printf("polling has stopped by itself: no Stop\n");
        Expect(false, "polling goes on until Stop");
        return;
    }
    std::printf("click Stop\n");
    Click(IDC_START);
    const bool bStopped = WaitForOutcome([] { return ControlText(hMain, IDC_START) == "&Start"; });
    if (!Alive())
        return;
    Expect(bStopped, "the button reads Start");
    // Stop has been handled (the button reads Start); then the readings are
    // watched for two poll periods and more: a tick would change them.
    const std::string frozen = ControlText(hMain, IDC_TOBJ1_VALUE);
    const bool bMoved = WaitUntil([&] { return ControlText(hMain, IDC_TOBJ1_VALUE) != frozen; },
                                  2 * kPollPeriodMs + 200);
    DismissBoxes();
    Expect(!bMoved, "the readings stand still after Stop");
}

void About()
{
    // The About item is the menu's last; Up from the first item wraps to
    // it. (Under Wine its letter A is not unique: Wine adds "About Wine".)
    std::printf("open the system menu (Alt+Space) and choose its last item, About (Up, Enter)\n");
    BringToFront(hMain);
    PressWithAlt(VK_SPACE);
    HWND hMenu = nullptr;
    Check(WaitUntil([&] { return (hMenu = FindPopupMenu(program.ProcessId())) != nullptr; }),
          "Alt+Space opens the system menu");
    PressKey(VK_UP);
    Answers(hMenu);
    Screenshot("system-menu");
    PressKey(VK_RETURN);
    const bool bOpen = WaitForOutcome(
        [] { return (hAbout = program.FindDialog("About DuvantelExample")) != nullptr; });
    if (!Alive())
        return;
    Expect(bOpen, "the About box opens");
    if (!bOpen)
        return;
    std::printf("  About: \"%s\"\n",
                WindowText(::GetWindow(::GetDlgItem(hAbout, IDOK), GW_HWNDPREV)).c_str());
    Expect(!::IsWindowEnabled(hMain), "the main dialog is disabled behind it");
    Screenshot("about");
    std::printf("press Esc\n");
    BringToFront(hAbout);
    PressKey(VK_ESCAPE);
    const bool bClosed = WaitForOutcome(
        [] { return program.FindDialog("About DuvantelExample") == nullptr; });
    Check(bClosed, "Esc closes the About box");
    hAbout = nullptr;
    Check(WaitUntil([&] { return ::IsWindowEnabled(hMain) != FALSE; }),
          "the main dialog is enabled again");
}

// The session ends while the program runs: Windows asks every top-level
// window, tells it the session ends, and ends the process once the
// message has returned, whatever the program is doing.
void EndSession()
{
    std::printf("the user logs off: WM_QUERYENDSESSION, then WM_ENDSESSION\n");
    DWORD_PTR nAnswer = 0;
    const bool bAnswered = ::SendMessageTimeoutA(hMain, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                                 SMTO_NORMAL, Scaled(5000), &nAnswer) != 0;
    Check(bAnswered && nAnswer != 0, "the program lets the session end");
    DWORD_PTR nIgnored = 0;
    const bool bReturned = ::SendMessageTimeoutA(hMain, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                                 SMTO_NORMAL, Scaled(15000), &nIgnored) != 0;
    Check(bReturned, "WM_ENDSESSION returns");
    Check(program.Running(), "the program still runs when it has returned");
    std::printf("Windows ends the process\n");
    program.Kill();
    bEnded = true;
}

// Close ends the program, whatever came before; any box on the way is
// reported and dismissed.
void Close()
{
    std::printf("click Close\n");
    Click(IDOK);
    const DWORD nStart = ::GetTickCount();
    while (program.Running() && ::GetTickCount() - nStart < Scaled(15000))
    {
        if (DismissBoxes() == 0)
            program.WaitForExit(100);
    }
    Check(!program.Running(), "the program ends");
    if (program.Running())
        program.Kill();
    else
        Check(program.ExitCode() == 0, "with exit status 0");
}

// The steps a person takes in the opened main dialog, up to Close; those
// after a step that ended the program are left out.
void Walk()
{
    BringToFront(hMain);
    Check(Answers(hMain), "the main dialog answers");
    std::printf("started: status \"%s\", labels %s..%s and %s..%s\n",
                ControlText(hMain, IDC_STATUS).c_str(), ControlText(hMain, IDC_TOBJ1_MIN).c_str(),
                ControlText(hMain, IDC_TOBJ1_MAX).c_str(), ControlText(hMain, IDC_TAMB_MIN).c_str(),
                ControlText(hMain, IDC_TAMB_MAX).c_str());
    PrintWindowsKind();
    Screenshot("started");

    if (Connect() && Alive() && Start() && Alive())
    {
        WatchReadings();
        if (Alive() && !bEndSession)
            Stop();
    }
    if (bEndSession && Alive())
        EndSession();
    if (Alive())
        About();
    if (Alive())
        Close();
    else if (bEnded && !bEndSession)
        std::printf("the program ended before Close\n");
}

// The last line and the exit status: without the component and under a
// fault plan only soundness counts; on a healthy device every step must
// also go as expected.
int Verdict()
{
    if (bWithoutComponent)
    {
        std::printf("%s\n", unsound == 0 ? "walkthrough: as expected without the component"
                                         : "walkthrough: something went wrong (see FAIL above)");
        return unsound == 0 ? 0 : 1;
    }
    if (!bFaultPlan)
    {
        const bool bOk = unsound == 0 && unexpected == 0;
        std::printf("%s\n", bOk ? "walkthrough: all as expected"
                                : "walkthrough: something went wrong (see FAIL above)");
        return bOk ? 0 : 1;
    }
    if (unsound == 0)
        std::printf(
            "walkthrough: the program behaved soundly under the fault plan (%d message box%s, %d step%s "
            "not as on a healthy device)\n",
            boxes, boxes == 1 ? "" : "es", unexpected, unexpected == 1 ? "" : "s");
    else
        std::printf(
            "walkthrough: the program did not behave soundly under the fault plan (see FAIL above)\n");
    return unsound == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--without-component")
    {
        bWithoutComponent = true;
        --argc;
        ++argv;
    }
    else if (argc == 4 && std::string(argv[1]) == "--end-session")
    {
        bEndSession = true;
        --argc;
        ++argv;
    }
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: walkthrough [--without-component | --end-session] "
                             "PROGRAM.EXE SCREENSHOT-FOLDER\n");
        return 2;
    }
    folder = argv[2];
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // What it prints is UTF-8 with LF line ends, as the terminal and the
    // scripts that read it on the Unix side expect; the C runtime's text
    // mode would end each line with CR LF.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY);
    const wchar_t* pszFaults = _wgetenv(L"DUVANTEL_SIM_FAULTS");
    bFaultPlan = pszFaults != nullptr && *pszFaults != L'\0';
    if (bFaultPlan)
        std::printf("fault plan \"%s\": the walkthrough checks that the program behaves soundly\n",
                    Utf8(pszFaults).c_str());

    if (!program.Start(argv[1], {}))
    {
        std::printf("cannot start %s\n", argv[1]);
        return 1;
    }
    const bool bOpened = WaitForOutcome(
        [] { return (hMain = program.FindDialog("DuvantelExample")) != nullptr; }, 30000);
    Check(bOpened, "the main dialog opens");
    if (bOpened)
        Walk();
    if (program.Running())
        program.Kill();
    return Verdict();
}
