#pragma once
// Resource IDs of the Windows program (Saldomon.rc and the C++ code).

// The program icon (16, 24, 32 and 48 pixels, 32-bit colour): the executable's own icon,
// the window's and the tray icon. The lowest ID, so that Explorer shows it.
#define IDI_PROGRAM 1

// The command pictures: 16 x 16 (the portal's 14 x 16), with 1.5 and 2 times larger
// images for higher DPI.
#define IDI_PICTURE_HIDE 101
#define IDI_PICTURE_EXIT 102
#define IDI_PICTURE_CHECK 103
#define IDI_PICTURE_SHOW 104
#define IDI_PICTURE_ABOUT 105
#define IDI_PICTURE_HELP 106
#define IDI_PICTURE_PORTAL 107
#define IDI_PICTURE_HISTORY 108
