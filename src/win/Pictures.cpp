/*
 * Turns the command pictures and the program icon into Win32 handles, each made at most once and
 * kept in a static map for the rest of the process. PictureSize gives a picture's pixel size
 * through the theme's scale, PictureIcon loads the icon resource at that size, and
 * PictureMenuBitmap converts that cached icon into a premultiplied 32-bit bitmap. No handle is
 * ever released, and a repeated call returns the same handle.
 */
#include "win/Pictures.h"

#include "win/Resources.h"
#include "win/Theme.h"

#include <map>
#include <vector>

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
    // A picture not listed above falls back to the hide picture's resource.
    return IDI_PICTURE_HIDE;
}

HICON loadIcon(int resource, int width, int height)
{
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                           width, height, LR_DEFAULTCOLOR));
}

// The icon's pixels as a top-down 32-bit DIB section with premultiplied alpha; icons
// without an alpha channel take their opacity from the mask.
HBITMAP iconToBitmap(HICON icon, int width, int height)
{
    ICONINFO info = {};
    if (!icon || !::GetIconInfo(icon, &info))
        return nullptr;
    BITMAPINFO bitmapInfo = {};
    bitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bitmapInfo.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 is the icon's top row.
    bitmapInfo.bmiHeader.biHeight = -height;
    bitmapInfo.bmiHeader.biPlanes = 1;
    bitmapInfo.bmiHeader.biBitCount = 32;
    bitmapInfo.bmiHeader.biCompression = BI_RGB;

    std::vector<DWORD> colour(static_cast<size_t>(width) * height, 0);
    std::vector<DWORD> mask(static_cast<size_t>(width) * height, 0);
    HDC screen = ::GetDC(nullptr);
    // GetDIBits reports the scan lines it copied; anything short of the full height counts as
    // failure.
    bool ok = info.hbmColor
        && ::GetDIBits(screen, info.hbmColor, 0, height, colour.data(), &bitmapInfo, DIB_RGB_COLORS) == height;
    if (info.hbmMask) {
        // A copy, so whatever the mask's call writes into its header stays out of bitmapInfo,
        // which CreateDIBSection still uses.
        BITMAPINFO maskInfo = bitmapInfo;
        ::GetDIBits(screen, info.hbmMask, 0, height, mask.data(), &maskInfo, DIB_RGB_COLORS);
    }
    ::ReleaseDC(nullptr, screen);
    // GetIconInfo hands over both bitmaps, so they are deleted here before either return.
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    if (!ok)
        return nullptr;

    // One pixel with a non-zero alpha byte is enough to use the colour's own alpha for every
    // pixel.
    bool hasAlpha = false;
    for (DWORD pixel : colour)
        hasAlpha = hasAlpha || (pixel >> 24) != 0;

    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return bitmap;
    auto* out = static_cast<DWORD*>(bits);
    for (size_t i = 0; i < colour.size(); ++i) {
        const DWORD pixel = colour[i];
        // Premultiplied: pixel 0x80FF0000 keeps alpha 128 and red becomes 255 * 128 / 255 = 128;
        // without alpha, a set mask pixel is fully transparent and a clear one opaque.
        DWORD alpha = hasAlpha ? pixel >> 24 : ((mask[i] & 0x00FFFFFF) ? 0 : 255);
        const DWORD r = ((pixel >> 16) & 0xFF) * alpha / 255;
        const DWORD g = ((pixel >> 8) & 0xFF) * alpha / 255;
        const DWORD b = (pixel & 0xFF) * alpha / 255;
        out[i] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
    return bitmap;
}

} // namespace

SIZE PictureSize(Picture picture)
{
    const Theme& theme = Theme::instance();
    return SIZE{theme.scale(picture == Picture::Portal ? 14 : 16), theme.scale(16)};
}

HICON PictureIcon(Picture picture)
{
    // A null handle from a failed load is stored too, so that picture is not loaded again.
    static std::map<Picture, HICON> icons;
    const auto found = icons.find(picture);
    if (found != icons.end())
        return found->second;
    const SIZE size = PictureSize(picture);
    HICON icon = loadIcon(resourceOf(picture), size.cx, size.cy);
    icons.emplace(picture, icon);
    return icon;
}

HBITMAP PictureMenuBitmap(Picture picture)
{
    static std::map<Picture, HBITMAP> bitmaps;
    const auto found = bitmaps.find(picture);
    if (found != bitmaps.end())
        return found->second;
    const SIZE size = PictureSize(picture);
    // Built from the cached icon, at the size PictureSize gives at this first request.
    HBITMAP bitmap = iconToBitmap(PictureIcon(picture), size.cx, size.cy);
    bitmaps.emplace(picture, bitmap);
    return bitmap;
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
