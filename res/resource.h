// Resource identifiers, shared by the program's C++ code and its resource
// script. Plain #defines only, so that windres can read this file too.
// IDOK and IDCANCEL come from windows.h.
#ifndef DUVANTEL_RESOURCE_H
#define DUVANTEL_RESOURCE_H

// Dialog templates, strings and the application icon.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_EXAMPLE_DIALOG 102
#define IDR_MAINFRAME 128

// System-menu command that opens the About box. Its low four bits are zero:
// the system uses them for its own purposes in WM_SYSCOMMAND.
#define IDM_ABOUTBOX 0x0010

// Controls of the main dialog.
#define IDC_CONNECT 3
#define IDC_DISCONNECT 4
#define IDC_START 5
#define IDC_TOBJ1_BAR 1002
#define IDC_TOBJ1_MIN 1003
#define IDC_TOBJ1_MAX 1004
#define IDC_TOBJ1_VALUE 1005
#define IDC_TAMB_MIN 1010
#define IDC_TAMB_MAX 1011
#define IDC_TAMB_BAR 1012
#define IDC_TAMB_VALUE 1013
#define IDC_STATUS 1015

#endif
