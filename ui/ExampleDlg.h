// The main dialog: the whole user interface of the program, and the owner
// of the connection to the device.
#pragma once

#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"
#include "ui/MessageTexts.h"

#include <afxwin.h>

#include <utility>

// What a sequence of component calls returns when the state it started
// from is gone. Negative, so that nothing goes on with it as after a
// success, and one of the program's own (the customer bit set), so that no
// caller takes it for a failure to report.
inline constexpr HRESULT kSequenceAbandoned = static_cast<HRESULT>(0xA0DE0001u);

class CProgramExit;

class CExampleDlg : public CDialog
{
public:
    explicit CExampleDlg(CWnd* pParent = nullptr);
    ~CExampleDlg() override;

    // Ends polling and the connection. Safe in every state, any number of
    // times, and after the window is gone.
    void Disconnect();

    // The program's exit, which the end of the session runs from here;
    // without one, the session's end only ends the connection.
    void SetProgramExit(CProgramExit* pExit) { m_pExit = pExit; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnConnect();
    void OnDisconnect();
    void OnStartStop();
    void OnTimer(UINT nIDEvent);
    BOOL OnQueryEndSession();
    void OnEndSession(BOOL bEnding);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HRESULT ReadLimits();

    // Re-entrancy. Any component call may run the message loop (a
    // single-threaded component may show a window or wait with a message
    // wait), and a click, a tick or the About box dispatched there may end,
    // replace or restart what the calling sequence works on. So every
    // sequence of component calls (Connect, Start with its limits, a
    // polling tick, Disconnect) holds a module reference of its own, so
    // that nothing can release the object under it, and after each call it
    // goes on only while the state it started from still holds: the same
    // connection, told by m_nConnection (a module handed out again by the
    // component may be the same object, so its pointer proves nothing; a
    // Disconnect ends even a connection still being created), and for
    // Start "not yet polling", for a tick "still polling". Once that
    // state is gone the sequence ends quietly: no further call, no reading,
    // text or bar written, no timer started or killed, no box; its steps
    // return kSequenceAbandoned, which every caller passes up unreported.
    // A control is written after such a call only if it still exists: the
    // texts are set by identifier, which finds what is there then; a
    // tick's bar, looked up before its read, is written after it only while
    // its handle still names it (IsStillControl: a window, a child of this
    // dialog, with the bar's identifier), so a bar gone during the call is
    // not written.
    // Disconnect works on a module it has already taken from the dialog, so
    // nothing clicked can take that one from it: it always halts and closes
    // it. Close changes none of this state: the dialog ends once the
    // sequence has. The application's exit sequence runs once the dialog's
    // window is gone, where no click can reach the program, or from the
    // dialog when Windows ends the session. The end of the session is a
    // state of its own: once it is asked, every sequence running stops at
    // its next step and none starts; inside a call the device is halted and
    // closed at once (a Disconnect, as if clicked there), and the rest of
    // the exit runs when the outermost sequence has ended, told by
    // m_nSequencesRunning.
    struct SequenceStart
    {
        unsigned nConnection;
        bool bPollingMatters;  // for Start and a tick
        bool bPolling;
    };
    SequenceStart ConnectionNow() const { return {m_nConnection, false, false}; }
    SequenceStart ConnectionAndPollingNow() const { return {m_nConnection, true, m_nTimer != 0}; }
    bool StillHolds(const SequenceStart& start) const
    {
        return start.nConnection == m_nConnection && !m_bSessionEnding &&
               (!start.bPollingMatters || start.bPolling == (m_nTimer != 0));
    }
    // A call's result as its sequence sees it.
    HRESULT AfterCall(const SequenceStart& start, HRESULT hr) const
    {
        return StillHolds(start) ? hr : kSequenceAbandoned;
    }
    // Counts a sequence for as long as it runs, nested ones (a click inside
    // a call starts another) too.
    class SequenceRunning
    {
    public:
        explicit SequenceRunning(CExampleDlg& dlg) : m_nRunning(dlg.m_nSequencesRunning)
        {
            ++m_nRunning;
        }
        ~SequenceRunning() { --m_nRunning; }
        SequenceRunning(const SequenceRunning&) = delete;
        SequenceRunning& operator=(const SequenceRunning&) = delete;

    private:
        int& m_nRunning;
    };
    // m_pModule is set and cleared only here, so that the connection's
    // number changes with it.
    void HoldModule(InterfaceHolder<IModule> pModule)
    {
        m_pModule = std::move(pModule);
        ++m_nConnection;
    }
    InterfaceHolder<IModule> TakeModule()
    {
        ++m_nConnection;
        return std::move(m_pModule);
    }

    HICON m_hIcon;
    InterfaceHolder<IModule> m_pModule;
    UINT m_nTimer;
    // Changes each time m_pModule is set, and each time Disconnect clears
    // it, held or not.
    unsigned m_nConnection;
    // Degrees Celsius; read from the device at every start of polling, and
    // read by nothing before that (zero until then).
    float m_fTobjMin = 0.0f;
    float m_fTobjMax = 0.0f;
    float m_fTambMin = 0.0f;
    float m_fTambMax = 0.0f;

    DECLARE_MESSAGE_MAP()

private:
    // In SessionEnd.cpp.
    void EndWithTheSessionOnceIdle();

    CProgramExit* m_pExit = nullptr;
    int m_nSequencesRunning = 0;
    // Asked by WM_ENDSESSION; and the exit has run for it.
    bool m_bSessionEnding = false;
    bool m_bSessionEnded = false;

    void AddAboutItemToSystemMenu();
    HRESULT ConnectToDevice();
    HRESULT OpenDevice(const InterfaceHolder<IModule>& pModule, const SequenceStart& start,
                       InterfaceHolder<IModuleIdentity>& pIdentity);
    HRESULT ShowDeviceName(const InterfaceHolder<IModuleIdentity>& pIdentity,
                           const SequenceStart& start);
    HRESULT SelectScannedTarget(const InterfaceHolder<IModule>& pModule, const SequenceStart& start,
                                VariantHolder& var);
    HRESULT ReadLimitValues(const InterfaceHolder<IModule>& pModule, const SequenceStart& start,
                            VariantHolder& var);
    void ShowLimits();
    bool IsStillControl(HWND hControl, int nID) const;
    void ShowReading(HWND hBar, int nValueId, HRESULT hrRead, USHORT nRaw, float fLower,
                     float fUpper, CString& strValue);
};

// Where an icon of the given extent is drawn centred in a client extent,
// in pixels, rounding as the minimised dialog does.
inline int CenteredIconOrigin(int nClientExtent, int nIconExtent)
{
    return (nClientExtent - nIconExtent + 1) / 2;
}
