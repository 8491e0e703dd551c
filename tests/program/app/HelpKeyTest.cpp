// F1 in the running program reaches the application's Help entry, which
// shows the main dialog's help topic over the window that has the focus;
// with Shift, Ctrl or Alt held it does nothing.
#include "AboutProbe.h"
#include "AppRunFixture.h"

#include "DialogHarness.h"
#include "ExpectedCalls.h"

#include "resource.h"

#include "app/ExampleHelp.h"
#include "ui/MessageTexts.h"

namespace
{
const char* MainDialogHelpText()
{
    for (const AFX_HELP_TOPIC* pTopic = exampleHelpTopics; pTopic->pszText != nullptr; ++pTopic)
    {
        if (pTopic->nIDHelp == IDD_EXAMPLE_DIALOG)
            return pTopic->pszText;
    }
    return "";
}

// Like the probe's Describe, with the owner named as the test knows it, the
// long help text named by its topic and the program's hint by its name.
std::string DescribeBox(HWND hBox, HWND hMainDialog)
{
    MessageBoxSeen box = ReadMessageBox(hBox);
    std::string owner = box.hOwner == nullptr ? "none"
                        : box.hOwner == hMainDialog
                            ? "main dialog"
                            : "the \"" + ReadMessageBox(box.hOwner).caption + "\" box";
    std::string text = box.text == MainDialogHelpText() ? "<the main dialog's help topic>"
                       : box.text == kNoConnectionText  ? "<kNoConnectionText>"
                                                        : box.text;
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;)
        text.replace(i, 1, "\\n");
    return "MessageBox(" + owner + ", \"" + box.caption + "\", \"" + text + "\")";
}

// The focused window of the top-level window, where a typed key goes,
// after FocusIn; the test cannot go on when the window cannot have it.
HWND FocusedIn(HWND hTop)
{
    HWND hFocus = FocusIn(hTop);
    EXPECT_TRUE(hFocus != nullptr && ::GetAncestor(hFocus, GA_ROOT) == hTop)
        << "cannot give the window the focus";
    return hFocus;
}

struct Modifiers
{
    const char* name;
    bool bShift, bCtrl, bAlt;
};

const Modifiers kHeldModifiers[] = {
    {"Shift", true, false, false},
    {"Ctrl", false, true, false},
    {"Alt", false, false, true},
};
}  // namespace

TEST_F(AppRunTest, F1ShowsTheMainDialogsHelpOnlyWithoutModifiersAndAlsoOverAMessageBox)
{
    HWND hMain = nullptr;
    HWND hNoConnectionBox = nullptr;
    UiScript script;
    script.Wait("the main dialog", [&] { return (hMain = ShownMainDialog()) != nullptr; })
        .Do("register the fake component", [&] { fake.Register(); })
        .Do("press F1", [&] { PostKey(FocusedIn(hMain), VK_F1); })
        .Wait("the help box", [] { return !ThreadMessageBoxes().empty(); })
        .Do("log and dismiss it",
            [&]
            {
                HWND hBox = TopMessageBox();
                CallLog::Get().Add("F1: " + DescribeBox(hBox, hMain));
                ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
            })
        .Wait("the help box gone", [] { return ThreadMessageBoxes().empty(); });

    for (const Modifiers& held : kHeldModifiers)
    {
        // A box that F1 opened would run its own loop, and the next ticks
        // (timer messages come only once the posted keys are handled) would
        // find it.
        script
            .Do(std::string("press ") + held.name + "+F1",
                [&]
                {
                    SetModifiers(held.bShift, held.bCtrl, held.bAlt);
                    PostKey(FocusedIn(hMain), VK_F1);
                })
            .Wait("a few ticks", [nTicks = 0]() mutable { return ++nTicks >= 5; })
            .Do("look for a box",
                [&]
                {
                    SetModifiers(false, false, false);
                    if (HWND hBox = TopMessageBox())
                    {
                        CallLog::Get().Add(std::string(held.name) +
                                           "+F1: " + DescribeBox(hBox, hMain));
                        ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
                    }
                    else
                    {
                        CallLog::Get().Add(std::string(held.name) + "+F1: no box");
                    }
                })
            .Wait("no box", [] { return ThreadMessageBoxes().empty(); });
    }

    script.Do("click Start while not connected", [&] { ClickButton(hMain, IDC_START); })
        .Wait("the no-connection box",
              [&] { return (hNoConnectionBox = TopMessageBox()) != nullptr; })
        .Do("log it and press F1 in it",
            [&]
            {
                CallLog::Get().Add(DescribeBox(hNoConnectionBox, hMain));
                PostKey(FocusedIn(hNoConnectionBox), VK_F1);
            })
        .Wait("the help box over it", [&] { return TopMessageBox() != hNoConnectionBox; })
        .Do("log and dismiss the help box",
            [&]
            {
                HWND hBox = TopMessageBox();
                CallLog::Get().Add("F1: " + DescribeBox(hBox, hMain));
                ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
            })
        .Wait("back to the no-connection box", [&] { return TopMessageBox() == hNoConnectionBox; })
        .Do("dismiss it", [&] { ::PostMessageA(hNoConnectionBox, WM_COMMAND, IDOK, 0); })
        .Wait("no box", [] { return ThreadMessageBoxes().empty(); })
        .Do("click Close", [&] { ClickButton(hMain, IDOK); });

    EXPECT_FALSE(RunInitInstance(script));

    std::vector<std::string> expected = {
        "CoInitializeEx(COINIT_APARTMENTTHREADED) = S_OK",
        "F1: MessageBox(main dialog, \"DuvantelExample Help\", \"<the main dialog's help topic>\")",
        "Shift+F1: no box",
        "Ctrl+F1: no box",
        "Alt+F1: no box",
        std::string("MessageBox(main dialog, \"") + kMessageCaption +
            "\", \"<kNoConnectionText>\")",
        std::string("F1: MessageBox(the \"") + kMessageCaption +
            "\" box, \"DuvantelExample Help\", \"<the main dialog's help topic>\")",
    };
    expected::Append(expected, expected::Exit(0));
    EXPECT_SEQUENCE(expected, m_log);
}
