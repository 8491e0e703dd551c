// Reading the limits at Start: what Scan must deliver, each failing call,
// what a failure leaves behind, and the VARIANT and strings given back on
// every path.
#include "ReadingsTest.h"

#include "ExpectedCalls.h"

#include <functional>

namespace
{
// What a successful Start does after the scan, with the fake's default
// limits (0, 100, 0, 50).
const std::vector<std::string> kLimitsAndTimer = expected::Joined(
    {expected::LimitsRead(1), {expected::kPollingTimer, expected::kStopText}});

// Works on its own copy of the first list, so the caller's list stays as it was, and puts the
// second behind it.
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
}  // namespace

// Each way the scan and the calls after it can go, one Start click each:
// every call is made only while the earlier ones succeeded, and a failure
// shows the error box and leaves the dialog idle with labels and bars as
// they were.
TEST_F(ReadingsTest, StartClickAfterEachScanOutcome)
{
    const struct
    {
        const char* pszCase;
        std::function<void(FakeScript&)> setUp;
        std::vector<std::string> expected;  // from the scan on
        bool bPolls;
    } cases[] = {
        {"a string of no bytes",
         [](FakeScript& s) { s.scanBytes.clear(); },
         {"Module1.Scan(2)", expected::kNoDataBox},
         false},
        {"a 4-byte integer",
         [](FakeScript& s) { s.scanType = VT_I4; },
         {"Module1.Scan(2)", expected::kNoDataBox},
         false},
        {"nothing",
         [](FakeScript& s) { s.scanType = VT_EMPTY; },
         {"Module1.Scan(2)", expected::kNoDataBox},
         false},
        {"a failing scan",
         [](FakeScript& s) { s.Fail("Scan"); },
         {"Module1.Scan(2)", expected::kNoDataBox},
         false},
        {"a failing SelectTarget",
         [](FakeScript& s) { s.Fail("SelectTarget"); },
         {"Module1.Scan(2)", "Module1.SelectTarget(0x07)", expected::kNoDataBox},
         false},
        {"a failing Activate",
         [](FakeScript& s) { s.Fail("Activate", E_UNEXPECTED); },
         {"Module1.Scan(2)", "Module1.SelectTarget(0x07)", "Module1.Activate()",
          expected::kNoDataBox},
         false},
        {"a failing first limit",
         [](FakeScript& s) { s.Fail("GetConfigValue"); },
         {"Module1.Scan(2)", "Module1.SelectTarget(0x07)", "Module1.Activate()",
          "Module1.GetConfigValue(2)", expected::kNoDataBox},
         false},
        {"a failing last limit",
         [](FakeScript& s) {
             // The results are used up in call order. The limits are read as values 2, 1, 20, 21,
             // so the fourth result, E_FAIL, meets value 21 after three good reads.
             s.results["GetConfigValue"] = {S_OK, S_OK, S_OK, E_FAIL};
         },
         {"Module1.Scan(2)", "Module1.SelectTarget(0x07)", "Module1.Activate()",
          "Module1.GetConfigValue(2)", "Module1.GetConfigValue(1)", "Module1.GetConfigValue(20)",
          "Module1.GetConfigValue(21)", expected::kNoDataBox},
         false},
        // Success is any result that is not negative.
        {"a one-byte string", [](FakeScript& s) { s.scanBytes = std::string("\xC8", 1); },
         Joined({"Module1.Scan(2)", "Module1.SelectTarget(0xC8)", "Module1.Activate()"},
                kLimitsAndTimer),
         true},
        {"S_FALSE from every call",
         [](FakeScript& s)
         {
             for (const char* pszCall : {"Scan", "SelectTarget", "Activate"})
                 s.Fail(pszCall, S_FALSE);
             s.Fail("GetConfigValue", S_FALSE, 4);
         },
         Joined({"Module1.Scan(2)", "Module1.SelectTarget(0x07)", "Module1.Activate()"},
                kLimitsAndTimer),
         true},
    };
    std::vector<std::string> expected, actual;
    std::string limitsBefore;
    size_t nMark = 0;
    UiScript script;
    Connect(script);
    // The loop only queues steps; they run later, inside RunDialog. They may still refer to
    // scanCase then, because it names an element of the array, which outlives the loop.
    for (const auto& scanCase : cases)
    {
        script
            .Do(std::string("click Start with ") + scanCase.pszCase,
                [&]
                {
                    // A fresh script comes before setUp, or a result set for an earlier case, such
                    // as a failing Scan, could reach this one.
                    fake.script = FakeScript();
                    scanCase.setUp(fake.script);
                    // Read anew just before the click, since an earlier case that got as far as
                    // polling has put its limits on the dialog.
                    limitsBefore = BothLimitsShown();
                    // Set before the click, so that the scan is the first entry compared and the
                    // entries of earlier cases stay out.
                    nMark = Mark();
                    ClickButton(dlg.m_hWnd, IDC_START);
                })
            .Wait("a box or polling",
                  [&] {
                      // Either outcome ends the wait, whatever the case expects, so that a wrong
                      // one gets as far as the comparison.
                      return !ThreadMessageBoxes().empty() ||
                             ItemText(dlg.m_hWnd, IDC_START) == "&Stop";
                  })
            .Do(std::string("look at ") + scanCase.pszCase,
                [&]
                {
                    expected.push_back(std::string(scanCase.pszCase) + ":");
                    for (const std::string& entry : scanCase.expected)
                        expected.push_back("  " + entry);
                    expected.push_back(scanCase.bPolls ? "  polling"
                                                       : "  idle, limits shown as before");
                    expected.push_back("  no string left, none freed twice");
                    const bool bBox = !ThreadMessageBoxes().empty();
                    // The box gets its log entry here, so this has to come before LogSince below;
                    // each failing case expects that entry as its last.
                    if (bBox)
                        LogAndDismissMessageBox(dlg.m_hWnd);
                    actual.push_back(std::string(scanCase.pszCase) + ":");
                    for (const std::string& entry : LogSince(nMark))
                        actual.push_back("  " + entry);
                    // Timer and button have to agree. A timer with the text "&Start", or none with
                    // "&Stop", is neither state and is reported as such.
                    const bool bPolling = dlg.m_nTimer != 0 &&
                                          ItemText(dlg.m_hWnd, IDC_START) == "&Stop";
                    const bool bIdle = dlg.m_nTimer == 0 &&
                                       ItemText(dlg.m_hWnd, IDC_START) == "&Start";
                    actual.push_back(bPolling ? "  polling"
                                     : bIdle && BothLimitsShown() == limitsBefore
                                         ? "  idle, limits shown as before"
                                     : bIdle
                                         ? "  idle, limits shown changed to " + BothLimitsShown()
                                         : "  neither idle nor polling");
                    // Counted while the dialog is still connected, so a string given back only on
                    // Disconnect would show up as left.
                    actual.push_back(fake.UnfreedStrings() == 0 && fake.DoubleFrees() == 0
                                         ? "  no string left, none freed twice"
                                         : Printf("  %d strings left, %d freed twice",
                                                  fake.UnfreedStrings(), fake.DoubleFrees()));
                    // The button both starts and stops, so a case that ended in polling has to be
                    // stopped here, or the next case's click would stop it instead of scanning.
                    if (!bBox && bPolling)
                        ClickButton(dlg.m_hWnd, IDC_START);
                })
            .Wait("idle again",
                  [&] {
                      // Both conditions matter: the next case must start from an idle dialog with
                      // no box of this case still open, or its own wait would end at once.
                      return ThreadMessageBoxes().empty() &&
                             ItemText(dlg.m_hWnd, IDC_START) == "&Start";
                  });
    }
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// A failure at value 20 leaves the two limits read before it with their new
// values and the later two as they were; no label and no bar changes.
TEST_F(ReadingsTest, FailureAtTheThirdLimitKeepsTheFirstTwoAndChangesNoLabelOrBar)
{
    SetLimits(-5.0f, 45.0f, -15.0f, 35.0f);
    // The label of the maximum shows the limit plus one and the bar takes the limit itself: 45
    // gives "46" and an upper end of 45, 35 gives "36" and 35.
    const std::string shownFirst =
        "Tobj1 labels \"-5\" \"46\", bar -5..45; Tamb labels \"-15\" \"36\", bar -15..35";
    std::vector<std::string> shown;
    size_t nMark = 0;
    UiScript script;
    Connect(script);
    Start(script)
        .Do("first limits shown, stop",
            [&]
            {
                shown.push_back(BothLimitsShown());
                ClickButton(dlg.m_hWnd, IDC_START);
            })
        .Wait("stopped", [&] { return ItemText(dlg.m_hWnd, IDC_START) == "&Start"; })
        .Do("start with value 20 failing",
            [&]
            {
                // Each new limit differs from the old one by 1, so the members checked at the end
                // tell which reads took effect.
                SetLimits(-6.0f, 46.0f, -16.0f, 36.0f);
                // Third in the order 2, 1, 20, 21 is value 20, the lower Tamb limit. No fourth
                // result is needed, because value 21 is not asked for.
                fake.script.results["GetConfigValue"] = {S_OK, S_OK, E_FAIL};
                nMark = Mark();
                ClickButton(dlg.m_hWnd, IDC_START);
            })
        .Wait("box", [] { return !ThreadMessageBoxes().empty(); })
        .Do("dismiss",
            [&]
            {
                shown.push_back(BothLimitsShown());
                LogAndDismissMessageBox(dlg.m_hWnd);
            })
        .Wait("box gone", [] { return ThreadMessageBoxes().empty(); })
        .Do("after the box", [&] { shown.push_back(BothLimitsShown()); });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);

    EXPECT_SEQUENCE((std::vector<std::string>{shownFirst, shownFirst, shownFirst}), shown);
    // The list stops at value 20 and the box: no read of 21, no SetTimer and no new button text.
    const std::vector<std::string> expected = {
        "Module1.Scan(2)",           "Module1.SelectTarget(0x07)", "Module1.Activate()",
        "Module1.GetConfigValue(2)", "Module1.GetConfigValue(1)",  "Module1.GetConfigValue(20)",
        expected::kNoDataBox,
    };
    // Read after the dialog has ended, so closing it must not have added an entry either.
    EXPECT_SEQUENCE(expected, LogSince(nMark));
    // The Tobj pair came from values 2 and 1 and is new; the Tamb pair still holds -15 and 35 from
    // the first start. Whole numbers like these are exact in a float, so plain equality will do.
    EXPECT_EQ(dlg.m_fTobjMin, -6.0f);
    EXPECT_EQ(dlg.m_fTobjMax, 46.0f);
    EXPECT_EQ(dlg.m_fTambMin, -15.0f);
    EXPECT_EQ(dlg.m_fTambMax, 35.0f);
    EXPECT_EQ(dlg.m_nTimer, 0u);
}

// What ReadLimits gives back: the first failure's code, E_UNEXPECTED for a
// scan that delivered no bytes, or the last call's own success code.
TEST_F(ReadingsTest, ReadLimitsResult)
{
    const struct
    {
        const char* pszCase;
        std::function<void(FakeScript&)> setUp;
        HRESULT hrExpected;
    } cases[] = {
        {"every call S_OK", [](FakeScript&) {}, S_OK},
        {"the last limit S_FALSE",
         [](FakeScript& s) {
             // Only the last success code gets through: S_FALSE on the fourth read is returned,
             // while on the first read, as in the next case, the S_OK of the later reads replaces
             // it.
             s.results["GetConfigValue"] = {S_OK, S_OK, S_OK, S_FALSE};
         },
         S_FALSE},
        {"the first limit S_FALSE", [](FakeScript& s) { s.results["GetConfigValue"] = {S_FALSE}; },
         S_OK},
        {"a scan of no bytes", [](FakeScript& s) { s.scanBytes.clear(); }, E_UNEXPECTED},
        {"a scan of another type", [](FakeScript& s) { s.scanType = VT_I4; }, E_UNEXPECTED},
        {"a failing scan", [](FakeScript& s) { s.Fail("Scan", static_cast<HRESULT>(0x80041001)); },
         static_cast<HRESULT>(0x80041001)},
        {"a failing Activate",
         [](FakeScript& s) { s.Fail("Activate", static_cast<HRESULT>(0x80041002)); },
         static_cast<HRESULT>(0x80041002)},
        {"a failing last limit",
         [](FakeScript& s) {
             // The failing calls have a code each, so the result shows which failure came back.
             // The cast is needed because 0x80041003 does not fit a signed 32-bit HRESULT and
             // would be a narrowing in the braces.
             s.results["GetConfigValue"] = {S_OK, S_OK, S_OK, static_cast<HRESULT>(0x80041003)};
         },
         static_cast<HRESULT>(0x80041003)},
    };
    std::vector<std::string> expected, actual;
    UiScript script;
    // ReadLimits is called directly rather than through the button, so no box opens and no timer
    // runs, and one step can take all the cases.
    Connect(script).Do(
        "read the limits in each case",
        [&]
        {
            for (const auto& resultCase : cases)
            {
                fake.script = FakeScript();
                resultCase.setUp(fake.script);
                expected.push_back(Printf("%s: %s", resultCase.pszCase,
                                          HResultName(resultCase.hrExpected).c_str()));
                actual.push_back(
                    Printf("%s: %s", resultCase.pszCase, HResultName(dlg.ReadLimits()).c_str()));
            }
        });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_SEQUENCE(expected, actual);
}

// Without a module reference ReadLimits fails at once and calls nothing.
TEST_F(ReadingsTest, ReadLimitsWithoutAModuleFailsAndDoesNothing)
{
    std::vector<std::string> calls;
    // Starts as a success code, so the check for E_FAIL cannot pass unless the step has run.
    HRESULT hr = S_OK;
    UiScript script;
    // Connect is not clicked here, so the dialog holds no module.
    script
        .Wait("dialog shown",
              [&] { return dlg.m_hWnd != nullptr && ::IsWindowVisible(dlg.m_hWnd); })
        .Do("read the limits",
            [&]
            {
                const size_t nMark = Mark();
                hr = dlg.ReadLimits();
                calls = LogSince(nMark);
            });
    Close(script);
    EXPECT_EQ(RunDialog(dlg, script), IDOK);
    EXPECT_EQ(HResultName(hr), HResultName(E_FAIL));
    EXPECT_SEQUENCE(std::vector<std::string>{}, calls);
}
