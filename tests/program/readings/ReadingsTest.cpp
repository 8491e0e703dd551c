/*
 * Gives the tests their common steps and their view of the dialog. The step functions only append
 * to a UiScript and hand it back for chaining; nothing is clicked until the script runs with the
 * dialog, and each wait holds back the steps after it. The readouts turn labels and bars into text
 * for comparison, so they need the dialog's window to exist.
 */
#include "ReadingsTest.h"

void ReadingsTest::SetUp()
{
    DialogTest::SetUp();
    // A fatal failure here keeps the test body from running.
    ASSERT_TRUE(recorder.Installed()) << "the program's user32 imports could not be replaced";
}

void ReadingsTest::TearDown()
{
    // What the application object does after the dialog has ended.
    dlg.Disconnect();
    DialogTest::TearDown();
}

UiScript& ReadingsTest::Connect(UiScript& script)
{
    return script
        .Wait("dialog shown",
              [this] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("click Connect", [this] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("connected",
              [this] { return ItemText(dlg.m_hWnd, IDC_STATUS) == "Connected to Fake Sensor"; });
}

UiScript& ReadingsTest::Start(UiScript& script)
{
    return script.Do("click Start", [this] { ClickButton(dlg.m_hWnd, IDC_START); })
        .Wait("polling", [this] { return ItemText(dlg.m_hWnd, IDC_START) == "&Stop"; });
}

UiScript& ReadingsTest::Close(UiScript& script)
{
    return script.Do("click Close", [this] { ClickButton(dlg.m_hWnd, IDOK); });
}

void ReadingsTest::StartAfresh()
{
    dlg.Disconnect();
    // Counted after Disconnect, which gives up the references, and before Reset, which starts the
    // fake afresh.
    EXPECT_EQ(fake.LiveObjects(), 0) << "fake objects still referenced";
    EXPECT_EQ(fake.UnfreedStrings(), 0) << "strings from the component not freed";
    EXPECT_EQ(fake.DoubleFrees(), 0) << "strings freed twice";
    fake.Reset();
}

void ReadingsTest::SetLimits(float fTobjMin, float fTobjMax, float fTambMin, float fTambMax)
{
    // The maximum of Tobj is value 1 and its minimum value 2; for Tamb the lower number is the
    // minimum.
    fake.script.limits = {{2, fTobjMin}, {1, fTobjMax}, {20, fTambMin}, {21, fTambMax}};
}

std::string ReadingsTest::Shown(int nValueId, int nBarId) const
{
    return Printf("\"%s\" at %d", ItemText(dlg.m_hWnd, nValueId).c_str(),
                  BarPosition(dlg.m_hWnd, nBarId));
}

std::string ReadingsTest::LimitsShown(int nMinId, int nMaxId, int nBarId) const
{
    const PBRANGE range = BarRange(dlg.m_hWnd, nBarId);
    return Printf("labels \"%s\" \"%s\", bar %d..%d", ItemText(dlg.m_hWnd, nMinId).c_str(),
                  ItemText(dlg.m_hWnd, nMaxId).c_str(), range.iLow, range.iHigh);
}

std::string ReadingsTest::BothLimitsShown() const
{
    return "Tobj1 " + LimitsShown(IDC_TOBJ1_MIN, IDC_TOBJ1_MAX, IDC_TOBJ1_BAR) + "; Tamb " +
           LimitsShown(IDC_TAMB_MIN, IDC_TAMB_MAX, IDC_TAMB_BAR);
}
