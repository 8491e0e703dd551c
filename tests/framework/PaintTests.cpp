// CPaintDC pairs BeginPaint with EndPaint: the handler gets the painting
// rectangle and a device context, and afterwards the update region is
// validated. A WM_PAINT handler that hands the message to Default is
// painted by the default processing, which validates it too.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

namespace
{
class PaintingDialog : public CDialog
{
public:
    explicit PaintingDialog(bool bByDefault) : CDialog(IDD_TEST_KEYS), m_bByDefault(bByDefault) {}

    void OnPaint()
    {
        if (m_bByDefault)
        {
            Record("OnPaint: to Default");
            Default();
        }
        else
        {
            // EndPaint runs in the destructor, at the closing brace of this block. The check of
            // the update region below relies on that; with dc still alive it would come too early.
            CPaintDC dc(this);
            Record("OnPaint: painting " + RectText(dc.m_ps.rcPaint) +
                   ", device context: " + YesNo(dc.GetSafeHdc() != nullptr));
            ::FillRect(dc.GetSafeHdc(), &dc.m_ps.rcPaint,
                       reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        }
        // A region left invalid would bring WM_PAINT again and again, ahead
        // of every timer, and the test would never get further.
        if (::GetUpdateRect(m_hWnd, nullptr, FALSE))
        {
            // This line is not in the expected sequence, so a region left over shows up as a
            // failed comparison instead of a test that hangs.
            Record("OnPaint: the update region is left");
            ::ValidateRect(m_hWnd, nullptr);
        }
    }

    DECLARE_MESSAGE_MAP()

private:
    bool m_bByDefault;
};

BEGIN_MESSAGE_MAP(PaintingDialog, CDialog)
    ON_WM_PAINT()
END_MESSAGE_MAP()

using PaintTest = FrameworkTest;

TEST_F(PaintTest, APaintHandlerValidatesWhatItWasAskedToPaint)
{
    const RECT rcInvalid = {14, 64, 96, 88};  // below the controls
    for (const bool bByDefault : {false, true})
    {
        SCOPED_TRACE(bByDefault ? "by Default" : "with CPaintDC");
        ClearRecord();
        PaintingDialog dlg(bByDefault);
        HWND hDlg = nullptr;
        UiScript script(UiScript::ActionLog::On);
        // The first painting has to be over before the step runs, or the update region could be
        // larger than the rectangle expected in the record.
        WaitUntilPainted(script, "Keys test", hDlg)
            .Do("invalidate part of the dialog and update it",
                [&]
                {
                    ::InvalidateRect(hDlg, &rcInvalid, TRUE);
                    ::UpdateWindow(hDlg);
                    // UpdateWindow sends WM_PAINT directly instead of queuing it, so OnPaint has
                    // already finished and its record stands before this one.
                    Record("update region left: " + YesNo(::GetUpdateRect(hDlg, nullptr, FALSE)));
                })
            .Do("end", [&] { PostCommand(hDlg, IDCANCEL); });
        RunModal(dlg, script);
        EXPECT_SEQUENCE((std::vector<std::string>{
                            "> invalidate part of the dialog and update it",
                            bByDefault ? "OnPaint: to Default"
                                       : "OnPaint: painting 14,64-96,88, device context: yes",
                            "update region left: no", "> end"}),
                        Recorded());
    }
}

TEST(DeviceContextTest, DrawsAnIconIntoItsDeviceContext)
{
    HDC hScreen = ::GetDC(nullptr);
    HDC hMemory = ::CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, 48, 48);
    HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
    // A plain white ground makes every pixel of another colour count as drawn.
    RECT rcAll = {0, 0, 48, 48};
    ::FillRect(hMemory, &rcAll, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));

    CDC dc;
    dc.m_hDC = hMemory;
    HICON hIcon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32516));  // IDI_INFORMATION
    EXPECT_TRUE(dc.DrawIcon(8, 8, hIcon));
    int nChanged = 0, nChangedOutside = 0;
    for (int y = 0; y < 48; ++y)
    {
        for (int x = 0; x < 48; ++x)
        {
            const bool bChanged = ::GetPixel(hMemory, x, y) != RGB(255, 255, 255);
            // Icons are drawn at the system's icon size, which is read here because it can vary.
            // At 32 by 32 the inside is pixels 8 to 39 each way, leaving a margin of 8 on each
            // side where nothing may change.
            const bool bInside = x >= 8 && y >= 8 && x < 8 + ::GetSystemMetrics(SM_CXICON) &&
                                 y < 8 + ::GetSystemMetrics(SM_CYICON);
            (bInside ? nChanged : nChangedOutside) += bChanged ? 1 : 0;
        }
    }
    EXPECT_GT(nChanged, 0) << "nothing was drawn";
    EXPECT_EQ(0, nChangedOutside) << "drawn outside the icon's place";
    // The test created the device context and deletes it itself below, so dc must give up the
    // handle before its destructor runs.
    dc.m_hDC = nullptr;

    ::SelectObject(hMemory, hOld);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMemory);
    ::ReleaseDC(nullptr, hScreen);
}
}  // namespace
