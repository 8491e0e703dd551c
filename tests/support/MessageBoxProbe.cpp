#include "MessageBoxProbe.h"

#include "CallLog.h"

#include <Wnd.h>

namespace
{
// The dialog manager's class, as GetClassName gives it.
bool IsDialogClass(HWND hWnd)
{
    char szClass[64] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    return lstrcmpA(szClass, "#32770") == 0;
}

BOOL CALLBACK CollectDialogWindow(HWND hWnd, LPARAM lParam)
{
    if (::IsWindowVisible(hWnd) && IsDialogClass(hWnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> ThreadTopLevel()
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectDialogWindow,
                        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string WindowText(HWND hWnd)
{
    char szText[2048] = {};
    ::GetWindowTextA(hWnd, szText, sizeof szText);
    return szText;
}

// The message box's text and icon controls.
constexpr int kTextId = 0xFFFF;
constexpr int kIconId = 0x0440;
}  // namespace

std::vector<HWND> ThreadMessageBoxes()
{
    std::vector<HWND> boxes;
    for (HWND hWnd : ThreadTopLevel())
    {
        if (CWnd::FromHandlePermanent(hWnd) == nullptr)
            boxes.push_back(hWnd);
    }
    return boxes;
}

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> dialogs;
    for (HWND hWnd : ThreadTopLevel())
    {
        if (CWnd::FromHandlePermanent(hWnd) != nullptr)
            dialogs.push_back(hWnd);
    }
    return dialogs;
}

MessageBoxSeen ReadMessageBox(HWND hBox)
{
    MessageBoxSeen box;
    box.hWnd = hBox;
    box.hOwner = ::GetWindow(hBox, GW_OWNER);
    box.caption = WindowText(hBox);
    box.text = WindowText(::GetDlgItem(hBox, kTextId));
    HWND hIconControl = ::GetDlgItem(hBox, kIconId);
    HICON hIcon = hIconControl && ::IsWindowVisible(hIconControl)
                      ? reinterpret_cast<HICON>(::SendMessageA(hIconControl, STM_GETICON, 0, 0))
                      : nullptr;
    const struct
    {
        LPCSTR id;
        const char* name;
    } icons[] = {{IDI_HAND, "error"}, {IDI_EXCLAMATION, "warning"}, {IDI_ASTERISK, "information"},
                 {IDI_QUESTION, "question"}};
    box.icon = hIcon ? "unknown" : "none";
    for (const auto& icon : icons)
    {
        if (hIcon != nullptr && hIcon == ::LoadIconA(nullptr, icon.id))
            box.icon = icon.name;
    }
    return box;
}

std::string Describe(const MessageBoxSeen& box, HWND hMainDialog)
{
    std::string owner = box.hOwner == nullptr          ? "none"
                        : box.hOwner == hMainDialog    ? "main dialog"
                                                       : Printf("%p", static_cast<void*>(box.hOwner));
    std::string text = box.text;
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;)
        text.replace(i, 1, "\\n");
    return "MessageBox(" + owner + ", \"" + box.caption + "\", \"" + text + "\", " + box.icon + ")";
}

HWND TopMessageBox()
{
    const std::vector<HWND> boxes = ThreadMessageBoxes();
    for (HWND hBox : boxes)
    {
        bool bOwnsAnother = false;
        for (HWND hOther : boxes)
            bOwnsAnother |= ::GetWindow(hOther, GW_OWNER) == hBox;
        if (!bOwnsAnother)
            return hBox;
    }
    return nullptr;
}

void LogAndDismissMessageBox(HWND hMainDialog)
{
    std::vector<HWND> boxes = ThreadMessageBoxes();
    if (boxes.empty())
        return;
    CallLog::Get().Add(Describe(ReadMessageBox(boxes.front()), hMainDialog));
    ::PostMessageA(boxes.front(), WM_COMMAND, IDOK, 0);
}
