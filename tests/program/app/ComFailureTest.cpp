// When the thread cannot enter a single-threaded apartment, the program
// says so once, with a box of its own, and does nothing else: no dialog, no
// runtime object, no CoUninitialize.
#include "AppRunFixture.h"
#include "ExpectedCalls.h"

#include <objbase.h>

TEST_F(AppRunTest, ComThatCannotBeInitialisedShowsOneUnownedBoxAndNothingElse)
{
    // A thread already in the multithreaded apartment cannot become a
    // single-threaded one: InitInstance's CoInitializeEx fails for real.
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Registered where InitInstance could reach them, so that a runtime
    // created by mistake would be logged.
    fake.Register();

    std::vector<MessageBoxSeen> boxes;
    size_t nDialogsMeanwhile = 0;
    bool bMainWindowMeanwhile = false;
    UiScript script;
    script.Wait("a message box", [] { return !ThreadMessageBoxes().empty(); })
        .Do("read and dismiss it",
            [&]
            {
                for (HWND hBox : ThreadMessageBoxes())
                    boxes.push_back(ReadMessageBox(hBox));
                nDialogsMeanwhile = ThreadDialogs().size();
                bMainWindowMeanwhile = AfxGetMainWnd() != nullptr;
                CallLog::Get().Add(Describe(boxes.front(), nullptr));
                ::PostMessageA(boxes.front().hWnd, WM_COMMAND, IDOK, 0);
            });

    EXPECT_FALSE(RunInitInstance(script));

    const std::vector<std::string> expected = {
        "CoInitializeEx(COINIT_APARTMENTTHREADED) = RPC_E_CHANGED_MODE",
        expected::kComFailureBox,
    };
    EXPECT_SEQUENCE(expected, m_log);
    EXPECT_EQ(boxes.size(), 1u) << "more than one message box at once";
    EXPECT_EQ(nDialogsMeanwhile, 0u) << "a dialog of the program was created";
    EXPECT_FALSE(bMainWindowMeanwhile) << "a main window was set";

    // The multithreaded apartment is the test's own, untouched.
    EXPECT_EQ(ProbeApartment(), RPC_E_CHANGED_MODE);
    fake.Revoke();
    ::CoUninitialize();
}
