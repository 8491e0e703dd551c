// Stands in for DuvantelExample.exe while the program cannot be built yet: an
// executable that links the same resource script, so that the version
// resource can be read back from a built file through the version API.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
