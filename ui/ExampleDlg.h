// The main dialog: the whole user interface of the program, and the owner
// of the connection to the device.
#pragma once

#include "device/ComHolders.h"
#include "device/ModuleInterfaces.h"

#include <afxwin.h>

class CExampleDlg : public CDialog
{
public:
    explicit CExampleDlg(CWnd* pParent = nullptr);
    ~CExampleDlg() override;

    // Ends polling and the connection. Safe in every state, any number of
    // times, and after the window is gone.
    void Disconnect();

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

    HRESULT ReadLimits();

    // Every sequence of component calls (Connect, Start's limits, a polling
    // tick, Disconnect) works on a reference of its own, so that nothing a
    // call sets off can release the object under it. Any call may run the
    // message loop, and a click dispatched there may end or replace the
    // connection; so after each call a sequence goes on only while the
    // dialog still holds the module it started with. Otherwise it ends
    // there, quietly: no further call, no reading, no timer, no box.
    bool StillHolds(const InterfaceHolder<IModule>& pModule) const
    {
        return m_pModule.Get() == pModule.Get();
    }

    HICON m_hIcon;
    InterfaceHolder<IModule> m_pModule;
    UINT m_nTimer;
    // Degrees Celsius; read from the device at every start of polling, and
    // read by nothing before that (zero until then).
    float m_fTobjMin = 0.0f;
    float m_fTobjMax = 0.0f;
    float m_fTambMin = 0.0f;
    float m_fTambMax = 0.0f;

    DECLARE_MESSAGE_MAP()

private:
    void AddAboutItemToSystemMenu();
    HRESULT OpenDevice(const InterfaceHolder<IModule>& pModule,
                       InterfaceHolder<IModuleIdentity>& pIdentity);
};

// Where an icon of the given extent is drawn centred in a client extent,
// in pixels, rounding as the minimised dialog does.
inline int CenteredIconOrigin(int nClientExtent, int nIconExtent)
{
    return (nClientExtent - nIconExtent + 1) / 2;
}

// The caption of every message box the main dialog owns.
inline constexpr char kMessageCaption[] = "Duvantel Example";
