// The application object, its thread, and where the framework finds them;
// the entry routine (WinMain.cpp) and the thread's loop (WinThread.cpp)
// are declared here too.
#pragma once

#include "CmdTarget.h"
#include "HelpTopics.h"

class CWnd;

// The thread's own object: its main window and its message loop.
class CWinThread : public CCmdTarget
{
public:
    CWinThread() = default;

    // The window that windows opened without an owner of their own take as
    // owner. Cleared when its window is destroyed.
    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance();
    // The thread's message loop, until WM_QUIT; then ExitInstance.
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* pMsg);

protected:
    int m_nExitCode = 0;
};

class CWinApp : public CWinThread
{
public:
    // Registers the object as the current application and thread. A null
    // name means the name of the executable, without its extension.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;

    virtual BOOL InitApplication();

    // Kept for programs written for the three-dimensional control library;
    // the system draws dialog controls in three dimensions itself.
    BOOL Enable3dControlsStatic();

    // The standard Help handler: shows the help topic of the dialog that
    // holds the focus, from the table handed over by SetHelpTopics.
    void OnHelp();
    // The program's help topics (see HelpTopics.h); the table is not
    // copied and must live as long as the application. None: F1 shows
    // nothing.
    void SetHelpTopics(const AFX_HELP_TOPIC* pTopics) { m_pHelpTopics = pTopics; }
    const AFX_HELP_TOPIC* GetHelpTopics() const { return m_pHelpTopics; }

    DECLARE_MESSAGE_MAP()

private:
    char m_szAppName[MAX_PATH] = {};
    const AFX_HELP_TOPIC* m_pHelpTopics = nullptr;
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
HINSTANCE AfxGetResourceHandle();
// Where resources are loaded from: the instance AfxWinInit is given.
void AfxSetResourceHandle(HINSTANCE hInstance);

// Lets dialogs host OLE controls through the given container manager (null:
// the default one). No template of this program holds such a control, so
// the call does nothing; it is kept because the program makes it.
void AfxEnableControlContainer(void* pManager = nullptr);

// The framework's per-process set-up and tear-down, which AfxWinMain runs
// around InitInstance: the instance handles and the F1 filter of the
// system's own modal loops (message boxes).
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
void AfxWinTerm();

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// The standard Help command, raised by F1 with no Shift, Ctrl or Alt held.
#define ID_HELP 0xE146
