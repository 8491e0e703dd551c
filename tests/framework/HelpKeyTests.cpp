// F1 raises the application's ID_HELP only with no Shift, Ctrl or Alt held:
// in the framework's dialogs (their modal loop) and in message boxes (the
// system's modal loop, through the framework's message filter). The
// standard Help handler shows the topic of the dialog that holds the focus.
#include <afxwin.h>

#include "CallLog.h"
#include "FrameworkTest.h"
#include "FrameworkTestResources.h"
#include "ScriptSteps.h"
#include "KeysDialog.h"
#include "UiScript.h"
#include "TestApp.h"
#include "MessageBoxProbe.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

namespace
{
// The main window: opens a message box or a nested dialog on command.
class HelpMainDialog : public KeysDialog
{
public:
    explicit HelpMainDialog(UINT nIDTemplate = IDD_TEST_KEYS) : KeysDialog(nIDTemplate) {}

    void OnOpenBox()
    {
        // The call returns only after the box has closed, so its line follows the script's click.
        // The box gets the caption "Box test", which the tests below use to recognise it as an
        // owner.
        const int nResult = MessageBox("Box text", "Box test", MB_OK);
        Record("main: message box gave " + std::to_string(nResult));
    }
    void OnOpenNested()
    {
        // DoModal blocks until the nested dialog has closed, so the object can live on the stack,
        // and the result is recorded after the step that closes it.
        KeysDialog nested(IDD_TEST_NESTED);
        Record("main: nested DoModal gave " + std::to_string(nested.DoModal()));
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpMainDialog, KeysDialog)
    ON_COMMAND(ID_TEST_OPEN_BOX, &HelpMainDialog::OnOpenBox)
    ON_COMMAND(ID_TEST_OPEN_NESTED, &HelpMainDialog::OnOpenNested)
END_MESSAGE_MAP()

const unsigned kModifierCases[] = {kNoModifier, kShift, kCtrl, kAlt};

using HelpKeyTest = FrameworkTest;

// Each modifier gets a new dialog, a new script and an empty record, so every round is compared
// with a complete table. The trace names the modifier of a round that fails.
TEST_F(HelpKeyTest, F1InADialogRaisesHelpOnlyWithoutModifiers)
{
    for (const unsigned modifiers : kModifierCases)
    {
        SCOPED_TRACE(ModifierName(modifiers));
        ClearRecord();
        HelpMainDialog main;
        HWND hMain = nullptr;
        UiScript script(UiScript::ActionLog::On);
        WaitForDialog(script, "Keys test", hMain)
            .Do("F1 to the edit",
                [&]
                {
                    // A posted key message does not change the state of the keyboard, so the
                    // modifier has to be set separately. It stays set until the next step, because
                    // the key is handled only after this one has returned.
                    SetHeldModifiers(modifiers);
                    // Posted and not sent, because a sent message goes straight to the edit's
                    // procedure and would bypass the modal loop, where F1 is recognised.
                    PostKeyDown(::GetDlgItem(hMain, IDC_TEST_EDIT), VK_F1);
                })
            .Do("end",
                [&]
                {
                    // Released here so that the modifier does not reach into the closing of the
                    // dialog or the next round.
                    SetHeldModifiers(kNoModifier);
                    PostCommand(hMain, IDCANCEL);
                });
        RunAsMainWindow(main, script);
        // Without the Help command, the key goes on to the control.
        const char* pszOutcome = modifiers == kNoModifier ? "app: ID_HELP" : "edit: WM_KEYDOWN F1";
        EXPECT_SEQUENCE((std::vector<std::string>{"> F1 to the edit", pszOutcome, "> end"}),
                        Recorded());
    }
}

TEST_F(HelpKeyTest, F1InAMessageBoxRaisesHelpOnlyWithoutModifiers)
{
    for (const unsigned modifiers : kModifierCases)
    {
        SCOPED_TRACE(ModifierName(modifiers));
        ClearRecord();
        HelpMainDialog main;
        HWND hMain = nullptr, hBox = nullptr;
        UiScript script(UiScript::ActionLog::On);
        WaitForDialog(script, "Keys test", hMain)
            .Do("open a message box", [&] { PostCommand(hMain, ID_TEST_OPEN_BOX); })
            .Wait("the message box is open", [&] { return (hBox = TopMessageBox()) != nullptr; })
            .Do("F1 to its button",
                [&]
                {
                    SetHeldModifiers(modifiers);
                    // The loop that takes this key out of the queue belongs to the system, so only
                    // the framework's message filter can turn it into the Help command.
                    PostKeyDown(::GetDlgItem(hBox, IDOK), VK_F1);
                })
            .Do("click its button",
                [&]
                {
                    // The click on the button is made with no modifier held.
                    SetHeldModifiers(kNoModifier);
                    ClickButton(hBox, IDOK);
                })
            .Wait("the message box is gone", [] { return TopMessageBox() == nullptr; })
            .Do("end", [&] { PostCommand(hMain, IDCANCEL); });
        RunAsMainWindow(main, script);
        // With a modifier held, F1 leaves no line at all, since the system's button records
        // nothing, unlike the edit in the dialog test above.
        std::vector<std::string> expected = {"> open a message box", "> F1 to its button"};
        if (modifiers == kNoModifier)
            expected.push_back("app: ID_HELP");
        expected.insert(expected.end(),
                        {"> click its button", "main: message box gave 1", "> end"});
        EXPECT_SEQUENCE(expected, Recorded());
    }
}

TEST_F(HelpKeyTest, F1InAMessageBoxWithoutMainWindowReachesTheApplication)
{
    HWND hBox = nullptr;
    UiScript script(UiScript::ActionLog::On);
    // There is no dialog here, so the script begins by waiting for the box itself.
    script.Wait("the message box is open", [&] { return (hBox = TopMessageBox()) != nullptr; })
        .Do("F1 to its button", [&] { PostKeyDown(::GetDlgItem(hBox, IDOK), VK_F1); })
        .Do("click its button", [&] { ClickButton(hBox, IDOK); });
    // The script has to run before the call below, which blocks until one of the script's steps
    // has clicked the button.
    script.Start();
    // Called directly and without an owner, so no window of the framework's takes part and F1 can
    // reach the application only through the message filter.
    const int nResult = ::MessageBoxA(nullptr, "Ownerless text", "Ownerless box", MB_OK);
    script.Stop();
    // Shows that the steps ran to their end; the outcome text tells where the script stood if they
    // did not.
    EXPECT_TRUE(script.Finished()) << script.Outcome();
    EXPECT_EQ(IDOK, nResult);
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"> F1 to its button", "app: ID_HELP", "> click its button"}),
        Recorded());
}

// One row of the table below: which dialog is the main one, where F1 is pressed and what the help
// box must show.
struct TopicCase
{
    UINT nIDMainTemplate;
    const char* pszMainCaption;
    bool bInNested;  // F1 in a nested dialog opened from the main one
    // The complete line expected in the record, which also serves as the label of the row when it
    // fails.
    const char* pszHelpBox;
};

TEST_F(HelpKeyTest, TheStandardHandlerShowsTheTopicOfTheFocusedDialog)
{
    // The first dialog has a topic of its own and the second falls back on the general one. In the
    // third row the main dialog is again the one without a topic, so "Nested help" proves that the
    // focused dialog counts and not the main window.
    const TopicCase cases[] = {
        {IDD_TEST_KEYS, "Keys test", false,
         "help box \"Keys help\", owned by \"Keys test\": The keys test dialog's topic."},
        {IDD_TEST_OFFSET, "Offset test", false,
         "help box \"General help\", owned by \"Offset test\": The topic of every dialog without one of its own."},
        {IDD_TEST_OFFSET, "Offset test", true,
         "help box \"Nested help\", owned by \"Nested test\": The nested test dialog's topic."},
    };
    for (const TopicCase& c : cases)
    {
        SCOPED_TRACE(c.pszHelpBox);
        ClearRecord();
        // The fixture starts each test with this off; on, it makes ID_HELP open a help box.
        theTestApp.m_bStandardHelp = true;
        HelpMainDialog main(c.nIDMainTemplate);
        // The window that gets the F1: for the third row "Nested test", although the main window
        // is "Offset test".
        const char* pszTarget = c.bInNested ? "Nested test" : c.pszMainCaption;
        HWND hMain = nullptr, hTarget = nullptr, hBox = nullptr;
        UiScript script(UiScript::ActionLog::On);
        // The script is put together in pieces: steps run in the order they are added, so the ones
        // for the nested dialog can be left out where a row does not need them.
        WaitForDialog(script, c.pszMainCaption, hMain);
        if (c.bInNested)
            script.Do("open the nested dialog", [&] { PostCommand(hMain, ID_TEST_OPEN_NESTED); });
        script
            .Wait("the dialog with the focus is open",
                  [&] { return (hTarget = FindThreadWindow(pszTarget)) != nullptr; })
            .Do("F1 to its edit", [&] { PostKeyDown(::GetDlgItem(hTarget, IDC_TEST_EDIT), VK_F1); })
            .Wait("the help box is open", [&] { return (hBox = TopMessageBox()) != nullptr; })
            .Do("read it and press F1 in it",
                [&]
                {
                    Record("help box \"" + WindowText(hBox) + "\", owned by \"" +
                           WindowText(::GetWindow(hBox, GW_OWNER)) +
                           "\": " + ReadMessageBox(hBox).text);
                    // A second F1, now inside the help box, must raise ID_HELP again without
                    // opening another box.
                    PostKeyDown(::GetDlgItem(hBox, IDOK), VK_F1);
                })
            .Do("count the message boxes and close the help box",
                [&]
                {
                    // Counted in a step of its own, so that the F1 posted by the step before has
                    // been handled by then. One box means that the help box is still the only one.
                    Record("message boxes open: " + std::to_string(ThreadMessageBoxes().size()));
                    ClickButton(hBox, IDOK);
                })
            .Wait("the help box is gone", [] { return TopMessageBox() == nullptr; });
        // The nested dialog closes before the main one, whose OnOpenNested is still waiting in
        // DoModal.
        if (c.bInNested)
            CloseNested(script);
        script.Do("end", [&] { PostCommand(hMain, IDCANCEL); });
        RunAsMainWindow(main, script);

        // Built with the same conditions as the script, so that each optional step has its line.
        std::vector<std::string> expected;
        if (c.bInNested)
            expected.push_back("> open the nested dialog");
        expected.insert(expected.end(),
                        {"> F1 to its edit", "app: ID_HELP", "> read it and press F1 in it",
                         c.pszHelpBox, "app: ID_HELP",
                         "> count the message boxes and close the help box",
                         "message boxes open: 1"});
        // The 2 is IDCANCEL, the result of the nested dialog when it is cancelled.
        if (c.bInNested)
            expected.insert(expected.end(),
                            {"> close the nested dialog", "main: nested DoModal gave 2"});
        expected.push_back("> end");
        EXPECT_SEQUENCE(expected, Recorded());
    }
}
// The focus is in a message box, which has no topic of its own, so the topic comes from "Keys
// test", the dialog that owns it. The help box itself is still owned by the message box, as the
// recorded owner "Box test" shows.
TEST_F(HelpKeyTest, TheStandardHandlerInAMessageBoxShowsTheTopicOfTheDialogThatOwnsIt)
{
    theTestApp.m_bStandardHelp = true;
    HelpMainDialog main;
    HWND hMain = nullptr, hBox = nullptr, hHelp = nullptr;
    UiScript script(UiScript::ActionLog::On);
    // The help box is looked up by its caption, "Keys help", because waiting for just any message
    // box would be satisfied at once by the one already open.
    WaitForDialog(script, "Keys test", hMain)
        .Do("open a message box", [&] { PostCommand(hMain, ID_TEST_OPEN_BOX); })
        .Wait("the message box is open", [&] { return (hBox = TopMessageBox()) != nullptr; })
        .Do("F1 to its button", [&] { PostKeyDown(::GetDlgItem(hBox, IDOK), VK_F1); })
        .Wait("the help box is open",
              [&] { return (hHelp = FindThreadWindow("Keys help")) != nullptr; })
        .Do("read and close it",
            [&]
            {
                Record("help box owned by \"" + WindowText(::GetWindow(hHelp, GW_OWNER)) +
                       "\": " + ReadMessageBox(hHelp).text);
                // The help box goes first, because the message box that owns it is closed only in
                // a later step, after the help box is gone.
                ClickButton(hHelp, IDOK);
            })
        .Wait("the help box is gone", [] { return FindThreadWindow("Keys help") == nullptr; })
        .Do("close the message box", [&] { ClickButton(hBox, IDOK); })
        .Wait("the message box is gone", [] { return TopMessageBox() == nullptr; })
        .Do("end", [&] { PostCommand(hMain, IDCANCEL); });
    RunAsMainWindow(main, script);
    // ID_HELP appears once, as F1 is pressed only in the message box here. "main: message box gave
    // 1" comes late, when the message box itself has been closed.
    EXPECT_SEQUENCE(
        (std::vector<std::string>{"> open a message box", "> F1 to its button", "app: ID_HELP",
                                  "> read and close it",
                                  "help box owned by \"Box test\": The keys test dialog's topic.",
                                  "> close the message box", "main: message box gave 1", "> end"}),
        Recorded());
}
}  // namespace
