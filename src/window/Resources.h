// Resource numbers shared by the window's design and the resource script that puts the pictures in.
#pragma once

#define IDI_WINDOW 100  // the window's icon, also shown in the window's corner

// The controls' numbers, by which programs outside find them (Windows' control IDs; scripts that
// drive the window may know them, so they stay as they are).
#define IDC_HOST 100
#define IDC_PIN_NUMBER 101
#define IDC_PULSATING 102
#define IDC_SCROLLING 103
#define IDC_DURATION 104
#define IDC_MESSAGE 105
#define IDC_SEND 106
#define IDC_UPDOWN 107
#define IDC_SEE_THROUGH 108
