#pragma once
// The pictures of the buttons and menu items and the program icon, drawn as SVG for this
// program and rendered at their exact pixel sizes, once per device pixel ratio of the
// screens (1 and 2 at least): on a high-density screen Qt takes the picture drawn for it
// instead of enlarging the small one.

#include "window/WindowDescription.h"

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <vector>

namespace gui::qt {

// One picture per command, shared by every place that offers the command.
using Picture = window::Picture;

// Its design size (16 x 16 pixels; the portal picture 14 x 16).
QSize PictureSize(Picture picture);
// The picture at its size in pixels times scale.
QPixmap PicturePixmap(Picture picture, int scale = 1);
// The picture at its size times every scale of PictureScales().
QIcon PictureIcon(Picture picture);

// The program icon with images of 16, 24, 32 and 48 pixels times every scale.
QIcon ProgramIcon();

// The device pixel ratios pictures are drawn for: 1, 2 and every screen's, rounded up.
std::vector<int> PictureScales();

} // namespace gui::qt
