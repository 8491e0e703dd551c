// The main job, as a person does it: Connect, Start, a few seconds of
// readings, Stop, the About box, Close. Prints what it saw and saves
// screenshots; exits with 0 only when everything went as expected.
//
//   walkthrough.exe PROGRAM.EXE SCREENSHOT-FOLDER
//
// The simulator's own variables (faults, seed, trace) pass through the
// environment to the program.
#include "../DesktopDriver.h"

#include <resource.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
// Decides the exit status: a failed check is counted and the walk goes on, so one run can show
// several failures.
int failures = 0;

void Check(bool bOk, const std::string& what)
{
    std::printf("  %s %s\n", bOk ? "ok  " : "FAIL", what.c_str());
    if (!bOk)
        ++failures;
}

// The whole text must be a number: "25.3" passes, "25.3 C" does not. An empty text needs its own
// test, because strtod then stops at the terminator and seems to have read everything.
bool ParseNumber(const std::string& text, double& value)
{
    char* pEnd = nullptr;
    value = std::strtod(text.c_str(), &pEnd);
    return !text.empty() && pEnd != nullptr && *pEnd == '\0';
}

std::string folder;
int shot = 0;

void Screenshot(const char* name)
{
    char path[MAX_PATH];
    // The counter goes up before it is used, so the first picture is 01-started.bmp and the names
    // sort in the order taken.
    std::snprintf(path, sizeof path, "%s\\%02d-%s.bmp", folder.c_str(), ++shot, name);
    Check(SaveScreenshot(path), std::string("screenshot ") + name);
}

struct Channel
{
    const char* name;
    int nValue, nBar, nMin, nMax;
};
// The sampling loop in main counts to 2 over this table and over the sets of seen texts, so
// another row needs both of them widened.
const Channel channels[] = {
    {"Tobj1", IDC_TOBJ1_VALUE, IDC_TOBJ1_BAR, IDC_TOBJ1_MIN, IDC_TOBJ1_MAX},
    {"Tamb", IDC_TAMB_VALUE, IDC_TAMB_BAR, IDC_TAMB_MIN, IDC_TAMB_MAX},
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: walkthrough PROGRAM.EXE SCREENSHOT-FOLDER\n");
        // 2 stands for wrong usage, apart from the 1 of a failed walk.
        return 2;
    }
    folder = argv[2];
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // Without buffering, each line is out at once, even if a later step hangs or the process is
    // ended.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    ProgramUnderTest program;
    if (!program.Start(argv[1], {}))
    {
        std::printf("cannot start %s\n", argv[1]);
        return 1;
    }
    HWND hMain = nullptr;
    // The condition stores the window it finds, so hMain is still null if the dialog never came;
    // nothing below can work without it.
    Check(WaitUntil([&] { return (hMain = program.FindDialog("DuvantelExample")) != nullptr; }, 30000),
          "the main dialog opens");
    if (hMain == nullptr)
        return 1;
    BringToFront(hMain);
    ::Sleep(500);  // as a person looks before clicking
    std::printf("started: status \"%s\", labels %s..%s and %s..%s\n",
                ControlText(hMain, IDC_STATUS).c_str(), ControlText(hMain, IDC_TOBJ1_MIN).c_str(),
                ControlText(hMain, IDC_TOBJ1_MAX).c_str(), ControlText(hMain, IDC_TAMB_MIN).c_str(),
                ControlText(hMain, IDC_TAMB_MAX).c_str());
    Screenshot("started");

    std::printf("click Connect\n");
    ClickAtCentre(::GetDlgItem(hMain, IDC_CONNECT));
    // rfind from position 0 is a test of the beginning, so whatever device name follows is
    // accepted.
    Check(WaitUntil([&] { return ControlText(hMain, IDC_STATUS).rfind("Connected to ", 0) == 0; }),
          "the status line names the device");
    std::printf("  status \"%s\"\n", ControlText(hMain, IDC_STATUS).c_str());
    Check(program.MessageBoxes({hMain}).empty(), "no message box");

    std::printf("click Start\n");
    ClickAtCentre(::GetDlgItem(hMain, IDC_START));
    // One button serves for both Start and Stop, and its caption tells the state. The Stop step
    // below therefore clicks IDC_START again.
    Check(WaitUntil([&] { return ControlText(hMain, IDC_START) == "&Stop"; }), "the button reads Stop");
    std::printf("  limits: Tobj1 %s..%s, Tamb %s..%s\n", ControlText(hMain, IDC_TOBJ1_MIN).c_str(),
                ControlText(hMain, IDC_TOBJ1_MAX).c_str(), ControlText(hMain, IDC_TAMB_MIN).c_str(),
                ControlText(hMain, IDC_TAMB_MAX).c_str());

    // The different texts each channel has shown; a repeated reading adds nothing.
    std::set<std::string> seen[2];
    for (int nSample = 0; nSample < 8; ++nSample)
    {
        ::Sleep(500);
        std::printf("  reading %d:", nSample + 1);
        for (int i = 0; i < 2; ++i)
        {
            const Channel& channel = channels[i];
            HWND hBar = ::GetDlgItem(hMain, channel.nBar);
            const std::string text = ControlText(hMain, channel.nValue);
            const auto range = BarRange(hBar);
            const int nPosition = BarPosition(hBar);
            std::printf("  %s %s C (bar %d in %d..%d)", channel.name, text.c_str(), nPosition,
                        range.first, range.second);
            double value = 0, lower = 0, upper = 0;
            // The limits are read from the labels anew for each sample. A text that is no number
            // ends the chain, and the comparisons below are then skipped.
            const bool bNumbers = ParseNumber(text, value) &&
                                  ParseNumber(ControlText(hMain, channel.nMin), lower) &&
                                  ParseNumber(ControlText(hMain, channel.nMax), upper);
            // The lower limit has a tolerance of 0.5 and the upper one has none: with limits 20
            // and 30, 19.6 passes, while 19.4 and 30.1 fail. The bar must stay within its own
            // range, ends included.
            if (!bNumbers || value < lower - 0.5 || value > upper || nPosition < range.first ||
                nPosition > range.second)
            {
                std::printf(" <- not a reading inside the limits");
                // Counted here and not through Check, which would print a line of its own in the
                // middle of this one.
                ++failures;
            }
            seen[i].insert(text);
        }
        std::printf("\n");
        if (nSample == 3)
            Screenshot("polling");
    }
    // Of the eight samples, at least three must differ for Tobj1 and two for Tamb.
    Check(seen[0].size() >= 3 && seen[1].size() >= 2, "the readings change from tick to tick");

    std::printf("click Stop\n");
    ClickAtCentre(::GetDlgItem(hMain, IDC_START));
    Check(WaitUntil([&] { return ControlText(hMain, IDC_START) == "&Start"; }), "the button reads Start");
    // Taken only once the button reads Start again, so that a reading which arrives while the
    // click is being handled does not count as a change.
    const std::string frozen = ControlText(hMain, IDC_TOBJ1_VALUE);
    ::Sleep(1200);
    Check(ControlText(hMain, IDC_TOBJ1_VALUE) == frozen, "the readings stand still after Stop");

    // The About item is the menu's last; Up from the first item wraps to
    // it. (Under Wine its letter A is not unique: Wine adds "About Wine".)
    std::printf("open the system menu (Alt+Space) and choose its last item, About (Up, Enter)\n");
    // The key presses below are meant for the main dialog, so it has to be in front first.
    BringToFront(hMain);
    PressWithAlt(VK_SPACE);
    ::Sleep(500);
    PressKey(VK_UP);
    ::Sleep(300);
    Screenshot("system-menu");
    PressKey(VK_RETURN);
    HWND hAbout = nullptr;
    Check(WaitUntil([&] { return (hAbout = program.FindDialog("About DuvantelExample")) != nullptr; }),
          "the About box opens");
    if (hAbout != nullptr)
    {
        // The text is read from the sibling just before the OK button in the window order, which
        // needs no identifier for it.
        std::printf("  About: \"%s\"\n", WindowText(::GetWindow(::GetDlgItem(hAbout, IDOK), GW_HWNDPREV)).c_str());
        Check(!::IsWindowEnabled(hMain), "the main dialog is disabled behind it");
        Screenshot("about");
        std::printf("press Esc\n");
        PressKey(VK_ESCAPE);
        Check(WaitUntil([&] { return program.FindDialog("About DuvantelExample") == nullptr; }),
              "Esc closes the About box");
        // A disabled window takes no mouse clicks, so the click on Close below has to wait for
        // this.
        Check(WaitUntil([&] { return ::IsWindowEnabled(hMain) != FALSE; }), "the main dialog is enabled again");
    }

    std::printf("click Close\n");
    BringToFront(hMain);
    ClickAtCentre(::GetDlgItem(hMain, IDOK));
    Check(program.WaitForExit(15000), "the program ends");
    // The exit status means something only after the program has ended. One that still runs was
    // already counted as a failure above and is ended here, so it does not outlive the walk.
    if (program.Running())
        program.Kill();
    else
        Check(program.ExitCode() == 0, "with exit status 0");

    std::printf("%s\n", failures == 0 ? "walkthrough: all as expected"
                                      : "walkthrough: something went wrong (see FAIL above)");
    return failures == 0 ? 0 : 1;
}
