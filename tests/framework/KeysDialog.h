// A dialog whose edit control records the keys it receives, and whose
// PreTranslateMessage can record the key-downs it sees and consume some.
#pragma once

#include <afxwin.h>

#include <set>
#include <string>

#include "FrameworkTestResources.h"

class KeysDialog : public CDialog
{
public:
    explicit KeysDialog(UINT nIDTemplate = IDD_TEST_KEYS, CWnd* pParentWnd = nullptr)
        : CDialog(nIDTemplate, pParentWnd)
    {
    }

    bool m_bRecordPreTranslate = false;
    std::set<WPARAM> m_consumedKeys;  // key-downs PreTranslateMessage keeps

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Which of the dialog's windows this is, for the record.
    std::string NameOf(HWND hWnd) const;

protected:
    BOOL OnInitDialog() override;
};
