// The texts of the program's message boxes, spelled once: the program shows
// them from here, and the tools that drive it (the tests, the walkthrough)
// read them here to tell the program's own boxes from any other.
#pragma once

// The caption of every message box the main dialog owns.
inline constexpr char kMessageCaption[] = "Duvantel Example";
inline constexpr char kCannotConnectText[] = "Cannot connect to device";
inline constexpr char kNoConnectionText[] =
    "No connection to a device.\nPlease use Connect button to establish a connection.";
inline constexpr char kNoDataText[] = "Unable to get data from the module";
inline constexpr char kNoTimerText[] = "Unable to start timer";

// The box of a failed COM start, shown before any window, with a caption
// of its own.
inline constexpr char kComFailureCaption[] = "Duvantel example";
inline constexpr char kComFailureText[] = "Application cannot initialize COM";

// Every box the program can show, caption and text.
struct ProgramMessage
{
    const char* pszCaption;
    const char* pszText;
};
inline constexpr ProgramMessage kProgramMessages[] = {
    {kMessageCaption, kCannotConnectText}, {kMessageCaption, kNoConnectionText},
    {kMessageCaption, kNoDataText},        {kMessageCaption, kNoTimerText},
    {kComFailureCaption, kComFailureText},
};
