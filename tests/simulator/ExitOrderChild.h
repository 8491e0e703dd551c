// The child process of the exit-order test: the program's calls through
// COM, from CoInitializeEx to CoUninitialize, then the end of the process.
#pragma once

#include <windows.h>

inline constexpr wchar_t kExitOrderChildFlag[] = L"--exit-order-child";
inline constexpr char kExitOrderChildFlagText[] = "--exit-order-child";

// Exit codes: whether the DLL was gone once CoUninitialize returned. Any
// other code is the number of the step that failed.
inline constexpr DWORD kChildUnloadedAtUninitialize = 100;
inline constexpr DWORD kChildStillLoadedAtUninitialize = 101;

int RunExitOrderChild();
