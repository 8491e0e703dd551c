// The dialog's icon: where the minimised dialog draws it, and the one
// handle it gives for its large and small icon and for dragging.
#include "CallLog.h"
#include "DialogDriving.h"
#include "PlatformSpies.h"

#include "resource.h"

// Checks the rounding of the centring calculation, then the icon handle the dialog holds and what
// it does with it. The dialog tests queue steps in a script that runs during the modal dialog, and
// compare what was gathered once RunDialog has returned. Recorders and spies are set up before the
// dialog, so that they also catch what happens while it starts. The window handle is copied during
// the run, because the recorded messages are looked up by it afterwards.
TEST(CenteredIconOrigin, TruncatesTowardZero)
{
    // The origin is (client - icon + 1) / 2: for 100 and 32 that is 69 / 2 = 34, and for 101 it is
    // 70 / 2 = 35.
    const struct
    {
        int nClient;
        int nIcon;
        int nOrigin;
    } cases[] = {
        {0, 32, -15},  // -31 / 2: toward zero, not down to -16
        {100, 32, 34}, {101, 32, 35}, {1, 32, -15}, {2, 32, -14},  // -29 / 2
        {32, 32, 0},   {33, 32, 1},   {0, 0, 0},    {48, 16, 16},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CenteredIconOrigin(c.nClient, c.nIcon), c.nOrigin)
            << "client " << c.nClient << ", icon " << c.nIcon;
    }
}

TEST_F(DialogTest, IconIsTheProgramsIconAtTheStandardSize)
{
    ExampleDlgUnderTest dlg;
    ASSERT_NE(dlg.m_hIcon, nullptr);
    // LoadIcon gives the same shared handle each time the same resource is loaded, so comparing
    // handles is enough and nothing here destroys the icon.
    EXPECT_EQ(dlg.m_hIcon, ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME)));
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(dlg.m_hIcon, &info));
    BITMAP bitmap = {};
    ::GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    // Only the width is compared: an icon without a colour bitmap has a mask of twice its height.
    EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXICON));
    // GetIconInfo creates both bitmaps for the caller, who has to delete them; the colour one is
    // null for a monochrome icon.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
}

TEST_F(DialogTest, LargeAndSmallIconAndTheDragIconAreTheOneHandle)
{
    SentMessageRecorder sent({WM_SETICON});
    ExampleDlgUnderTest dlg;
    HWND hDialog = nullptr;
    LRESULT hBig = 0;
    LRESULT hSmall = 0;
    LRESULT hDrag = 0;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("ask for the icons",
            [&]
            {
                hDialog = dlg.m_hWnd;
                hBig = ::SendMessageA(dlg.m_hWnd, WM_GETICON, ICON_BIG, 0);
                hSmall = ::SendMessageA(dlg.m_hWnd, WM_GETICON, ICON_SMALL, 0);
                hDrag = ::SendMessageA(dlg.m_hWnd, WM_QUERYDRAGICON, 0, 0);
            })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    const LRESULT hIcon = reinterpret_cast<LRESULT>(dlg.m_hIcon);
    EXPECT_EQ(hBig, hIcon);
    EXPECT_EQ(hSmall, hIcon);
    EXPECT_EQ(hDrag, hIcon);

    std::vector<std::string> expectedSets = {Printf("WM_SETICON(ICON_BIG, %p)", dlg.m_hIcon),
                                             Printf("WM_SETICON(ICON_SMALL, %p)", dlg.m_hIcon)};
    std::vector<std::string> sets;
    for (const SentMessageRecorder::Sent& message : sent.To(hDialog))
    {
        // A kind that is neither large nor small is listed as "other", so that it shows up as a
        // difference instead of being dropped.
        sets.push_back(Printf("WM_SETICON(%s, %p)",
                              message.wParam == ICON_BIG     ? "ICON_BIG"
                              : message.wParam == ICON_SMALL ? "ICON_SMALL"
                                                             : "other",
                              reinterpret_cast<void*>(message.lParam)));
    }
    EXPECT_SEQUENCE(expectedSets, sets);
}

TEST_F(DialogTest, MinimisedDialogDrawsItsIconCentredInTheClientArea)
{
    DrawIconSpy drawn;
    SentMessageRecorder sent({WM_ICONERASEBKGND});
    ExampleDlgUnderTest dlg;
    HWND hDialog = nullptr;
    size_t nDrawnWhileNormal = 0;
    bool bIconic = false;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("paint while shown normally",
            [&]
            {
                hDialog = dlg.m_hWnd;
                ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr,
                               RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
                // RDW_UPDATENOW paints before RedrawWindow returns, so the count taken here
                // already includes this paint.
                nDrawnWhileNormal = drawn.Calls().size();
            })
        .Do("minimise", [&] { ::ShowWindow(dlg.m_hWnd, SW_MINIMIZE); })
        .Wait("minimised", [&] { return ::IsIconic(dlg.m_hWnd) != FALSE; })
        // A minimised window is all frame, its client area empty: it is
        // repainted as a whole, frame included.
        .Do("paint while minimised",
            [&]
            {
                bIconic = true;
                ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr,
                               RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
            })
        .Do("restore", [&] { ::ShowWindow(dlg.m_hWnd, SW_RESTORE); })
        .Wait("restored", [&] { return !::IsIconic(dlg.m_hWnd); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    EXPECT_EQ(RunDialog(dlg, script), IDOK) << "the dialog did not survive being minimised";
    ASSERT_TRUE(bIconic);

    EXPECT_EQ(nDrawnWhileNormal, 0u) << "drew the icon while not minimised";
    // Without a call the loop below would check nothing, and front() further down needs at least
    // one.
    ASSERT_FALSE(drawn.Calls().empty()) << "no icon drawn while minimised";
    for (const DrawIconSpy::Call& call : drawn.Calls())
    {
        const int nWidth = call.rcClient.right - call.rcClient.left;
        const int nHeight = call.rcClient.bottom - call.rcClient.top;
        EXPECT_TRUE(call.bIconic);
        // The client size is the one recorded with the call, so the check holds for whatever size
        // the minimised window has: an empty area and a 32 pixel icon give (0 - 32 + 1) / 2 = -15.
        EXPECT_EQ(call.x, (nWidth - call.cxIcon + 1) / 2) << "client width " << nWidth;
        EXPECT_EQ(call.y, (nHeight - call.cyIcon + 1) / 2) << "client height " << nHeight;
        EXPECT_EQ(call.hIcon, dlg.m_hIcon);
        EXPECT_EQ(call.hWnd, hDialog);
    }
    // The background behind the icon is erased into the same device context
    // first.
    const std::vector<SentMessageRecorder::Sent> erases = sent.To(hDialog);
    ASSERT_FALSE(erases.empty()) << "no WM_ICONERASEBKGND";
    bool bErasedIntoThePaintContext = false;
    for (const SentMessageRecorder::Sent& erase : erases)
    {
        // One erase with the context of the first drawing is enough; erases into other contexts
        // are passed over.
        if (reinterpret_cast<HDC>(erase.wParam) == drawn.Calls().front().hDC && erase.lParam == 0)
            bErasedIntoThePaintContext = true;
    }
    EXPECT_TRUE(bErasedIntoThePaintContext);
}
