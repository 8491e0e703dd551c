// Waits for a message box of any process on the desktop (an installer's,
// which the test cannot read otherwise), prints its caption and text, one
// line each, and closes it with its default button. Exit status 0 when one came
// within the seconds given, 1 when none did, 2 on bad arguments.
//
//   message_box_reader SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// A message box's text is the static control with this identifier.
constexpr int kMessageBoxTextId = 0xFFFF;

struct Search
{
    HWND found = nullptr;
};

BOOL CALLBACK FindMessageBox(HWND window, LPARAM context)
{
    char className[16] = "";
    GetClassNameA(window, className, static_cast<int>(sizeof className));
    if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window) ||
        GetDlgItem(window, kMessageBoxTextId) == nullptr)
        return TRUE;
    reinterpret_cast<Search*>(context)->found = window;
    return FALSE;
}

HWND WaitForMessageBox(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;)
    {
        Search search;
        EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount() - start >= milliseconds)
            return search.found;
        Sleep(50);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    long seconds = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || *end != '\0' || seconds <= 0 || seconds > 86400)
    {
        std::fprintf(stderr, "usage: message_box_reader SECONDS (1 to 86400)\n");
        return 2;
    }
    HWND box = WaitForMessageBox(static_cast<DWORD>(seconds) * 1000);
    if (!box)
    {
        std::printf("no message box within %ld s\n", seconds);
        return 1;
    }
    char caption[256] = "";
    char text[2048] = "";
    GetWindowTextA(box, caption, static_cast<int>(sizeof caption));
    GetDlgItemTextA(box, kMessageBoxTextId, text, static_cast<int>(sizeof text));
    std::printf("caption: %s\ntext: %s\n", caption, text);
    std::fflush(stdout);
    // Its default button: OK, or Yes when it asks.
    LRESULT defaultButton = SendMessageA(box, DM_GETDEFID, 0, 0);
    WPARAM button = HIWORD(defaultButton) == DC_HASDEFID ? LOWORD(defaultButton) : IDOK;
    PostMessageA(box, WM_COMMAND, button, 0);
    return 0;
}
