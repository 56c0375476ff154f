#pragma once
// The pictures of the buttons and menu items and the program icon, drawn as SVG for this
// program and rendered at their exact pixel sizes.

#include <QIcon>
#include <QPixmap>
#include <QSize>

// One picture per command, shared by every place that offers the command.
enum class Picture { Hide, Exit, Check, Show, About, Help, Portal };

// 16 x 16 pixels; the portal picture 14 x 16.
QSize PictureSize(Picture picture);
QPixmap PicturePixmap(Picture picture);
QIcon PictureIcon(Picture picture);

// The program icon with images of 16, 24, 32 and 48 pixels.
QIcon ProgramIcon();
