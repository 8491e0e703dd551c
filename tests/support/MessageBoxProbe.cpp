/*
 * Reads the message boxes of the thread under test, turns them into log text and closes them.
 * LogAndDismissMessageBox takes the first box found, has ReadMessageBox and Describe make the
 * entry, and posts IDOK only after the window has been read.
 */
#include "MessageBoxProbe.h"

#include "CallLog.h"

namespace
{
// The message box's text and icon controls.
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0x0440;
}  // namespace

MessageBoxSeen ReadMessageBox(HWND hBox)
{
    MessageBoxSeen box;
    box.hWnd = hBox;
    box.hOwner = ::GetWindow(hBox, GW_OWNER);
    box.caption = WindowText(hBox);
    box.text = WindowText(::GetDlgItem(hBox, kTextId));
    // A missing or hidden icon control means the box has no icon.
    HWND hIconControl = ::GetDlgItem(hBox, kIconId);
    HICON hIcon = hIconControl && ::IsWindowVisible(hIconControl)
                      ? reinterpret_cast<HICON>(::SendMessageA(hIconControl, STM_GETICON, 0, 0))
                      : nullptr;
    const struct
    {
        LPCSTR id;
        const char* name;
    } icons[] = {{IDI_HAND, "error"},
                 {IDI_EXCLAMATION, "warning"},
                 {IDI_ASTERISK, "information"},
                 {IDI_QUESTION, "question"}};
    box.icon = hIcon ? "unknown" : "none";
    for (const auto& icon : icons)
    {
        // System icons are shared, so loading one again gives the same handle and comparing
        // handles is enough. A visible icon that matches none stays "unknown".
        if (hIcon != nullptr && hIcon == ::LoadIconA(nullptr, icon.id))
            box.icon = icon.name;
    }
    return box;
}

std::string Describe(const MessageBoxSeen& box, HWND hMainDialog)
{
    // The null check comes first, so a box without an owner reads "none" even if hMainDialog is
    // null.
    std::string owner = box.hOwner == nullptr       ? "none"
                        : box.hOwner == hMainDialog ? "main dialog"
                                                    : Printf("%p", static_cast<void*>(box.hOwner));
    std::string text = box.text;
    // Line breaks become a backslash and an n, which keeps the entry on one line.
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;)
        text.replace(i, 1, "\\n");
    return "MessageBox(" + owner + ", \"" + box.caption + "\", \"" + text + "\", " + box.icon + ")";
}

namespace
{
BOOL CALLBACK CollectVisibleButton(HWND hChild, LPARAM lParam)
{
    char szClass[32] = {};
    ::GetClassNameA(hChild, szClass, sizeof szClass);
    // The class name is compared without regard to case.
    if (::lstrcmpiA(szClass, "Button") == 0 && ::IsWindowVisible(hChild))
    {
        auto& buttons = *reinterpret_cast<std::string*>(lParam);
        buttons += (buttons.empty() ? "" : ", ") + WindowText(hChild);
    }
    return TRUE;
}
}  // namespace

std::string VisibleButtons(HWND hWnd)
{
    std::string buttons;
    ::EnumChildWindows(hWnd, &CollectVisibleButton, reinterpret_cast<LPARAM>(&buttons));
    return buttons;
}

// Does nothing when no box is open. The IDOK is posted, so the box is still there on return and
// closes once its loop runs.
void LogAndDismissMessageBox(HWND hMainDialog, BoxButtons buttons)
{
    std::vector<HWND> boxes = ThreadMessageBoxes();
    if (boxes.empty())
        return;
    std::string entry = Describe(ReadMessageBox(boxes.front()), hMainDialog);
    if (buttons == BoxButtons::Listed)
        entry += " [" + VisibleButtons(boxes.front()) + "]";
    CallLog::Get().Add(entry);
    ::PostMessageA(boxes.front(), WM_COMMAND, IDOK, 0);
}
