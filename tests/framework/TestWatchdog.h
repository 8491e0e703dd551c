// Ends the test program when one test runs far longer than any test
// should, naming it: a modal loop that cannot be ended (a window painted
// over and over, say, starves the scripts' timer) would otherwise hang the
// program until the test runner's time-out, with nothing said.
#pragma once

#include <windows.h>

void InstallTestWatchdog(DWORD nLimitMs);
