#include "DialogDriver.h"

#include "HostProcess.h"
#include "resource.h"

namespace
{
constexpr char kDialogCaption[] = "DuvantelExample";
// Each step's bound, scaled by the time factor where it is used.
constexpr UINT kStepTimeoutMs = 20000;
// The program polls on timer 1; its handler does not look at the number.
constexpr WPARAM kPollTimerId = 1;
}  // namespace

double NowMs()
{
    static const double msPerCount = []
    {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return 1000.0 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * msPerCount;
}

DialogDriver::~DialogDriver()
{
    if (m_hProcess != nullptr)
        ::CloseHandle(m_hProcess);
}

bool DialogDriver::Fail(const std::string& what)
{
    if (m_failure.empty())
        m_failure = what;
    return false;
}

bool DialogDriver::Start(const std::string& exePath,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         double& msShown)
{
    // A word on the command line that finds the Linux process behind it;
    // the programs ignore their arguments. Made of this process's Linux
    // process id, which no driver in another prefix shares (Windows process
    // ids are counted per prefix).
    static unsigned nStarted = 0;
    const std::string mark = "/bench-run:" + std::to_string(OwnHostProcess()) + "." +
                             std::to_string(++nStarted);

    const double msStart = NowMs();
    if (!m_program.Start(exePath, environment, mark))
        return Fail("cannot start " + exePath);
    // Looked for every millisecond: the figure is a few hundred.
    while ((m_hDialog = m_program.FindDialog(kDialogCaption)) == nullptr)
    {
        if (NowMs() - msStart > Scaled(kStepTimeoutMs) || !m_program.Running())
            return Fail("no main dialog from " + exePath);
        ::Sleep(1);
    }
    if (!Redraw())
        return false;
    msShown = NowMs() - msStart;

    m_hProcess = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE,
                               m_program.ProcessId());
    if (m_hProcess == nullptr || !m_sampler.Attach(m_hProcess, m_program.ProcessId(), mark))
        return Fail("cannot find the Linux process of " + exePath);
    return true;
}

bool DialogDriver::Redraw()
{
    // Sends WM_PAINT to every window of the dialog that needs it and returns
    // when they are painted.
    if (!::RedrawWindow(m_hDialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN))
        return Fail("the dialog cannot be redrawn");
    return true;
}

bool DialogDriver::Click(int nID)
{
    DWORD_PTR nResult = 0;
    if (!::SendMessageTimeoutA(m_hDialog, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(m_hDialog, nID)), SMTO_NORMAL,
                               Scaled(kStepTimeoutMs), &nResult))
        return Fail("a click on control " + std::to_string(nID) + " was not handled");
    return Redraw();
}

bool DialogDriver::Connect(double& msShown)
{
    const double msStart = NowMs();
    if (!Click(IDC_CONNECT))
        return false;
    msShown = NowMs() - msStart;
    if (ControlText(m_hDialog, IDC_STATUS).rfind("Connected to ", 0) != 0)
        return Fail("Connect did not connect: the status reads \"" +
                    ControlText(m_hDialog, IDC_STATUS) + "\"");
    return true;
}

bool DialogDriver::Disconnect()
{
    if (!Click(IDC_DISCONNECT))
        return false;
    if (ControlText(m_hDialog, IDC_STATUS) != "Disconnected")
        return Fail("Disconnect did not disconnect");
    return true;
}

bool DialogDriver::BringToFront(int x, int y)
{
    if (!::SetWindowPos(m_hDialog, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE))
        return Fail("the dialog cannot be moved");
    return Redraw();
}

bool DialogDriver::StartPolling()
{
    if (!Click(IDC_START))
        return false;
    if (ControlText(m_hDialog, IDC_START) != "&Stop")
        return Fail("Start did not start polling");
    return true;
}

bool DialogDriver::Tick()
{
    DWORD_PTR nResult = 0;
    if (!::SendMessageTimeoutA(m_hDialog, WM_TIMER, kPollTimerId, 0, SMTO_NORMAL,
                               Scaled(kStepTimeoutMs), &nResult))
        return Fail("a tick was not handled");
    return Redraw();
}

bool DialogDriver::Close(double& msEnded)
{
    const double msStart = NowMs();
    // Posted: the exit sequence runs after the handler has returned.
    if (!::PostMessageA(m_hDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(::GetDlgItem(m_hDialog, IDOK))))
        return Fail("cannot click Close");
    if (::WaitForSingleObject(m_hProcess, Scaled(kStepTimeoutMs)) != WAIT_OBJECT_0)
        return Fail("the process did not end after Close");
    msEnded = NowMs() - msStart;
    DWORD nCode = 1;
    ::GetExitCodeProcess(m_hProcess, &nCode);
    if (nCode != 0)
        return Fail("the process ended with code " + std::to_string(nCode));
    return true;
}
