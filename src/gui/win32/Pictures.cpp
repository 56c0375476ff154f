#include "gui/win32/Pictures.h"

#include "gui/win32/Resources.h"
#include "gui/win32/Theme.h"

#include <map>

namespace saldomon::ui {

namespace {

int resourceOf(Picture picture)
{
    switch (picture) {
    case Picture::Hide:
        return IDI_PICTURE_HIDE;
    case Picture::Exit:
        return IDI_PICTURE_EXIT;
    case Picture::Check:
        return IDI_PICTURE_CHECK;
    case Picture::Show:
        return IDI_PICTURE_SHOW;
    case Picture::About:
        return IDI_PICTURE_ABOUT;
    case Picture::Help:
        return IDI_PICTURE_HELP;
    case Picture::Portal:
        return IDI_PICTURE_PORTAL;
    }
    return IDI_PICTURE_HIDE;
}

HICON loadIcon(int resource, int width, int height)
{
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                           width, height, LR_DEFAULTCOLOR));
}

} // namespace

SIZE PictureSize(Picture picture)
{
    const Theme& theme = Theme::instance();
    return SIZE{theme.scale(picture == Picture::Portal ? 14 : 16), theme.scale(16)};
}

HICON PictureIcon(Picture picture)
{
    static std::map<Picture, HICON> icons;
    const auto found = icons.find(picture);
    if (found != icons.end())
        return found->second;
    const SIZE size = PictureSize(picture);
    HICON icon = loadIcon(resourceOf(picture), size.cx, size.cy);
    icons.emplace(picture, icon);
    return icon;
}

HICON ProgramIcon(int side)
{
    static std::map<int, HICON> icons;
    const auto found = icons.find(side);
    if (found != icons.end())
        return found->second;
    HICON icon = loadIcon(IDI_PROGRAM, side, side);
    icons.emplace(side, icon);
    return icon;
}

} // namespace saldomon::ui
