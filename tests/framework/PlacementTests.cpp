// Where a modal dialog first shows: a template at 0,0 without an owner is
// centred in the work area, in either template form; a template placed
// elsewhere, and a dialog its initialisation placed, are not moved.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "UiScript.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace
{
class PlacedDialog : public CDialog
{
public:
    PlacedDialog(UINT nIDTemplate, bool bPlaceInInit)
        : CDialog(nIDTemplate), m_bPlaceInInit(bPlaceInInit)
    {
    }

    // Read before OnInitDialog moves anything, and compared with the place where the script later
    // finds the window.
    RECT m_rcCreated = {};  // where the dialog manager put it

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        ::GetWindowRect(m_hWnd, &m_rcCreated);
        // The point 37,41 lies away from the template's origin, so a later move by the framework
        // would show. The size is left alone by SWP_NOSIZE, which makes the two zeros meaningless.
        if (m_bPlaceInInit)
            ::SetWindowPos(m_hWnd, nullptr, 37, 41, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }

private:
    bool m_bPlaceInInit;
};

enum class Expected
{
    CentredInWorkArea,
    WhereCreated,
    WhereInitPlacedIt,
};

struct PlacementCase
{
    const char* name;
    UINT nIDTemplate;
    const char* pszCaption;
    bool bPlaceInInit;
    Expected expected;
};

void PrintTo(const PlacementCase& row, std::ostream* os)
{
    *os << row.name;
}

class PlacementTest : public FrameworkTest, public ::testing::WithParamInterface<PlacementCase>
{
};

TEST_P(PlacementTest, CentresATemplateAtTheOriginAndLeavesOthersWhereTheyAre)
{
    const PlacementCase& c = GetParam();
    const RECT rcWork = WorkArea();
    PlacedDialog dlg(c.nIDTemplate, c.bPlaceInInit);
    // Measured by the script while the dialog is open, because the window no longer exists once
    // DoModal returns.
    RECT rcShown = {};
    UiScript script(UiScript::ActionLog::On);
    script.Wait("the dialog is shown", [&] { return FindThreadWindow(c.pszCaption) != nullptr; })
        .Do("look and end",
            [&]
            {
                HWND hDlg = FindThreadWindow(c.pszCaption);
                ::GetWindowRect(hDlg, &rcShown);
                PostCommand(hDlg, IDCANCEL);
            });
    // The script has to be started first: DoModal does not return until the dialog ends, and it is
    // the script that ends it.
    script.Start();
    dlg.DoModal();
    script.Stop();
    // Stops the test here if the script did not get through, since rcShown might still be all
    // zeros and the comparisons below would mean nothing.
    ASSERT_TRUE(script.Finished()) << script.Outcome();

    const POINT shown = CentreOf(rcShown), work = CentreOf(rcWork);
    // One pixel of play allows for odd sizes halved in whole pixels.
    const bool bCentred = std::abs(shown.x - work.x) <= 1 && std::abs(shown.y - work.y) <= 1;
    // Holds for each row: placing a dialog may move it but must not change its size.
    EXPECT_EQ(dlg.m_rcCreated.right - dlg.m_rcCreated.left, rcShown.right - rcShown.left);
    EXPECT_EQ(dlg.m_rcCreated.bottom - dlg.m_rcCreated.top, rcShown.bottom - rcShown.top);
    switch (c.expected)
    {
    case Expected::CentredInWorkArea:
        EXPECT_TRUE(bCentred) << "shown at " << RectText(rcShown) << ", work area "
                              << RectText(rcWork);
        break;
    case Expected::WhereCreated:
        EXPECT_EQ(RectText(dlg.m_rcCreated), RectText(rcShown));
        // Guards the row itself. If the template's own place happened to be the centre, a dialog
        // wrongly centred would still pass the comparison above.
        EXPECT_FALSE(bCentred) << "the template's place must differ from the centre";
        break;
    case Expected::WhereInitPlacedIt:
        EXPECT_EQ(37, rcShown.left);
        EXPECT_EQ(41, rcShown.top);
        break;
    }
}

// The rows at the origin cover extended, plain and initially hidden templates. The last row uses
// the same template as the first, so only the move in OnInitDialog can account for the different
// result.
INSTANTIATE_TEST_SUITE_P(
    EachTemplate, PlacementTest,
    ::testing::Values(PlacementCase{"ExtendedTemplateAtTheOrigin", IDD_TEST_KEYS, "Keys test",
                                    false, Expected::CentredInWorkArea},
                      PlacementCase{"PlainTemplateAtTheOrigin", IDD_TEST_PLAIN, "Plain test", false,
                                    Expected::CentredInWorkArea},
                      PlacementCase{"HiddenPlainTemplateAtTheOrigin", IDD_TEST_HIDDEN,
                                    "Hidden test", false, Expected::CentredInWorkArea},
                      PlacementCase{"ExtendedTemplatePlacedElsewhere", IDD_TEST_OFFSET,
                                    "Offset test", false, Expected::WhereCreated},
                      PlacementCase{"PlainTemplatePlacedElsewhere", IDD_TEST_PLAIN_OFFSET,
                                    "Plain offset test", false, Expected::WhereCreated},
                      PlacementCase{"PlacedByItsInitialisation", IDD_TEST_KEYS, "Keys test", true,
                                    Expected::WhereInitPlacedIt}),
    [](const ::testing::TestParamInfo<PlacementCase>& row) { return std::string(row.param.name); });
}  // namespace
