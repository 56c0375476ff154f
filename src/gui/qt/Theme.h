#pragma once
// "Smokey Quartz Kamri", the program's own look (window/Palette.h) on Qt: the Fusion style
// with the described palette, a small style sheet of the same colours, and password fields
// that show the described character for every character.

#include "window/Palette.h"

#include <QColor>

class QApplication;
class QFont;

namespace gui::qt {

// Applied once at start, before any window exists; the main window and every dialog
// take it from the application.
void ApplySmokeyQuartzKamri(QApplication& app);

// "Tahoma" at the given character height in pixels, with common fallbacks where Tahoma is
// not installed.
QFont TahomaFont(int pixelHeight);

// A colour of the described look as Qt's.
QColor colourOf(window::Colour colour);

} // namespace gui::qt
