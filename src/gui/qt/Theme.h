#pragma once
// "Smokey Quartz Kamri", the program's own look: Qt's Fusion style with a smoky-quartz
// palette, a small style sheet, and password fields that show "#" for every character.

class QApplication;
class QFont;

namespace gui::qt {

// Applied once at start, before any window exists; the main window and every dialog
// take it from the application.
void ApplySmokeyQuartzKamri(QApplication& app);

// "Tahoma" at the given character height in pixels, with common fallbacks where Tahoma is
// not installed.
QFont TahomaFont(int pixelHeight);

} // namespace gui::qt
