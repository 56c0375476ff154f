#pragma once
// The program icon and the command pictures, carried as icon resources made at build time
// from the program's SVG drawings (src/gui/pictures): one picture per command, shared by every
// button and menu item that offers the command.

#include "window/WindowDescription.h"

#include <windows.h>

namespace gui::win32 {

using Picture = window::Picture;

// The picture's size at the system's DPI: 16 x 16 at 96 DPI, the portal's 14 x 16.
SIZE PictureSize(Picture picture);
// The picture as an icon at that size; loaded once, kept for the run.
HICON PictureIcon(Picture picture);

// The program icon at a side in pixels (the system's small and large icon sizes); loaded
// once per size.
HICON ProgramIcon(int side);
// The program icon greyed and faded: the tray's picture while the shown balance is stale.
HICON DimmedProgramIcon(int side);

} // namespace gui::win32
