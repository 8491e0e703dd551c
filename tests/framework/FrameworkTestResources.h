// Resource and command identifiers of the framework tests' own resources.
#pragma once

// Dialog templates. The captions are how the tests find the windows.
#define IDD_TEST_KEYS 201          // DIALOGEX at 0,0: an edit and a button
#define IDD_TEST_NESTED 202        // DIALOGEX at 0,0, smaller, opened from another dialog
#define IDD_TEST_OFFSET 203        // DIALOGEX placed away from 0,0
#define IDD_TEST_PLAIN 204         // classic DIALOG at 0,0
#define IDD_TEST_PLAIN_OFFSET 205  // classic DIALOG placed away from 0,0
#define IDD_TEST_OBSERVED 206      // DIALOGEX of a window class of the tests' own
#define IDD_TEST_BROKEN 207        // holds a control of a class nobody registered
#define IDD_TEST_HIDDEN 208        // classic DIALOG at 0,0 without WS_VISIBLE
#define IDD_TEST_MISSING 299       // no template has this identifier

#define IDC_TEST_EDIT 1001
#define IDC_TEST_BUTTON 1002

// Commands the tests post to their dialogs or route to the application.
#define ID_TEST_BASE_COMMAND 0x8101
#define ID_TEST_DERIVED_COMMAND 0x8102
#define ID_TEST_APP_COMMAND 0x8103
#define ID_TEST_APP_HIGH_COMMAND 0xF1F0  // in the range of system commands
#define ID_TEST_OPEN_NESTED 0x8104
#define ID_TEST_OPEN_BOX 0x8105

// String resources, named by their length where that is the point.
#define IDS_TEST_SHORT 301
#define IDS_TEST_254 302
#define IDS_TEST_255 303
#define IDS_TEST_256 304
#define IDS_TEST_1100 305
#define IDS_TEST_MISSING 399  // no string has this identifier

// The window class of IDD_TEST_OBSERVED.
#define TEST_OBSERVED_CLASS "FrameworkTestObserved"
