// Finding this thread's windows, and posting input to them as the keyboard
// and mouse would deliver it. Input is posted, never typed: the tests share
// one desktop with other test programs, whose focus real input would take.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The visible top-level windows of the calling thread.
std::vector<HWND> VisibleThreadWindows();
// The top-level windows of this thread that a framework object is bound to
// (its dialogs), shown or not.
std::vector<HWND> ThreadDialogs();
// The open message boxes of this thread: visible system dialogs, bound to no
// framework object, with the message box's text control.
std::vector<HWND> ThreadMessageBoxes();
// The message box a person sees on top: the one of this thread's that owns
// none of the others; nullptr when none is open.
HWND TopMessageBox();
// The visible top-level window of this thread with exactly this caption.
HWND FindThreadWindow(const char* pszCaption);

// The whole text of a window, however long.
std::string WindowText(HWND hWnd);
// The whole text of a dialog's control.
std::string ItemText(HWND hDialog, int nID);

// A click on a button of the dialog.
void ClickButton(HWND hDialog, int nID);
// A command as a menu or an accelerator sends it: no control handle.
void PostCommand(HWND hWnd, UINT nID);
// A control's notification to its dialog, with the control's handle.
void PostNotification(HWND hDialog, HWND hControl, int nID, int nCode);
// Keys as the keyboard delivers them to the focused window.
void PostKey(HWND hTarget, UINT vk);  // key-down and key-up
void PostKeyDown(HWND hTarget, UINT vk, bool bRepeat = false);
void PostAltKey(HWND hTarget, UINT vk);  // a system key with Alt held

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
void SetModifiers(bool bShift, bool bCtrl, bool bAlt);
std::string ModifierName(unsigned modifiers);

// Removes the WM_QUIT that the framework posts when the main window goes,
// which would end the next modal loop at once. FALSE when there is none;
// its exit code in *pnExitCode.
bool TakeQuitMessage(int* pnExitCode = nullptr);
// Removes every WM_QUIT left in the queue.
void DrainQuitMessage();

// The centre of a window rectangle and of the work area, in pixels.
POINT CentreOf(const RECT& rc);
RECT WorkArea();
