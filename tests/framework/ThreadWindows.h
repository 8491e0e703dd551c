// Finding this thread's windows, and posting input to them as the keyboard
// and mouse would deliver it. Input is posted, never typed: the tests share
// one desktop with other test programs, whose focus real input would take.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The visible top-level windows of the calling thread.
std::vector<HWND> VisibleThreadWindows();
// The dialogs (the framework's and message boxes) of the calling thread,
// shown or not.
std::vector<HWND> ThreadDialogs();
// The visible top-level window of this thread with exactly this caption.
HWND FindThreadWindow(const char* pszCaption);
// An open message box of this thread (a system dialog with the message
// box's text control), or null.
HWND FindMessageBox();
int CountMessageBoxes();

std::string WindowText(HWND hWnd);
// The text a message box shows.
std::string MessageBoxText(HWND hBox);

// A key-down as the keyboard delivers it to the focused window.
void PostKeyDown(HWND hTarget, UINT vk);
// A command as a menu or an accelerator sends it: no control handle.
void PostCommand(HWND hWnd, UINT nID);
// A control's notification to its dialog, with the control's handle.
void PostNotification(HWND hDialog, HWND hControl, int nID, int nCode);
// A click on a button of the dialog.
void PostClick(HWND hDialog, int nID);

// Shift, Ctrl and Alt in the thread's key state, held or not; the key
// state is the one GetKeyState reads while the posted keys are handled.
enum HeldModifier : unsigned
{
    kNoModifier = 0,
    kShift = 1,
    kCtrl = 2,
    kAlt = 4,
};
void SetHeldModifiers(unsigned modifiers);
std::string ModifierName(unsigned modifiers);

// The centre of a window rectangle and of the work area, in pixels.
POINT CentreOf(const RECT& rc);
RECT WorkArea();
