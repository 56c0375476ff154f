/*
 * Maps the Picture values to icon resources and loads them at the theme's scaled sizes, keeping
 * each loaded icon in a static cache per picture or per side for the rest of the program.
 * DimmedProgramIcon derives a grey, translucent copy of the program icon: it reads the colour
 * bitmap as 32-bit pixels, rewrites each pixel and builds a new icon on the original mask.
 */
#include "gui/win32/Pictures.h"

#include "gui/win32/Resources.h"
#include "gui/win32/Theme.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace gui::win32 {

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
    case Picture::History:
        return IDI_PICTURE_HISTORY;
    case Picture::None:
        break;
    }
    // Picture::None, and any value not listed, gets the hide picture.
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
    const window::Size size = window::pictureSize(picture);
    return SIZE{theme.scale(size.width), theme.scale(size.height)};
}

HICON PictureIcon(Picture picture)
{
    // A null result from LoadImageW is cached too, so a failed load is not tried again.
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

HICON DimmedProgramIcon(int side)
{
    static std::map<int, HICON> icons;
    const auto found = icons.find(side);
    if (found != icons.end())
        return found->second;
    HICON source = ProgramIcon(side);
    ICONINFO info = {};
    // Without icon information the plain icon is returned and nothing is cached for this side.
    if (!source || !::GetIconInfo(source, &info))
        return source;
    HICON icon = source;
    BITMAP bitmap = {};
    HDC screen = ::GetDC(nullptr);
    if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap)) {
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof(format.bmiHeader);
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight; // top-down
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(std::size_t(bitmap.bmWidth) * std::size_t(bitmap.bmHeight));
        if (::GetDIBits(screen, info.hbmColor, 0, UINT(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS)) {
            bool hasAlpha = false;
            for (const std::uint32_t pixel : pixels)
                hasAlpha = hasAlpha || (pixel >> 24) != 0;
            for (std::uint32_t& pixel : pixels) {
                const std::uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
                // Grey, lightened halfway to white; the opacity at 45 %.
                const std::uint32_t grey = ((red * 30 + green * 59 + blue * 11) / 100 + 255) / 2;
                const std::uint32_t alpha = hasAlpha ? (pixel >> 24) * 45 / 100 : 0;
                pixel = (alpha << 24) | (grey << 16) | (grey << 8) | grey;
            }
            void* bits = nullptr;
            HBITMAP color = ::CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (color && bits) {
                std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
                // CreateIconIndirect copies the bitmaps, so the new colour bitmap is deleted just
                // after; hotspot 0, 0 for an icon.
                ICONINFO dimmed = {TRUE, 0, 0, info.hbmMask, color};
                if (HICON made = ::CreateIconIndirect(&dimmed))
                    icon = made;
            }
            if (color)
                ::DeleteObject(color);
        }
    }
    ::ReleaseDC(nullptr, screen);
    // GetIconInfo hands over new bitmaps that the caller must delete.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    // When any step fails, the undimmed icon is cached under this side.
    icons.emplace(side, icon);
    return icon;
}

} // namespace gui::win32
