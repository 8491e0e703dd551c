// Modal dialogs made from the program's dialog templates.
#pragma once

#include "Wnd.h"

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
    {
    }

    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
};

class CDialog : public CWnd
{
public:
    // The dialog is made from the template of that identifier in the
    // program's resources. With no parent, it is owned by the application's
    // main window.
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Creates the window, runs the modal loop until EndDialog and destroys
    // the window. The end code, or -1 when the window cannot be created.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Commands the dialog does not handle go on to the application.
    BOOL OnCmdMsg(UINT nID, int nCode) override;

    // The help context: the template's identifier.
    UINT m_nIDHelp;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    void PostNcDestroy() override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL HandleInitDialog(HWND hWnd);
    void CenterOnFirstShow(const RECT& rcBeforeInit);
    // DoModal's steps.
    const void* FindTemplate() const;
    HWND FindModalOwner() const;
    INT_PTR RunWithOwnerDisabled(const void* pTemplate, HWND hWndOwner, HWND& hWnd);
    void DestroyModalWindow(HWND hWndOwner, HWND hWnd);
    // In ModalLoop.cpp.
    int RunModalLoop();

    bool m_bTemplateAtOrigin = false;
    bool m_bContinueModal = false;
    int m_nModalResult = -1;
};
