/*
 * Writes each channel as two lower-case hex digits after "#": red 200, green 16, blue 0 give
 * "#c81000".
 */
#include "window/Palette.h"

namespace window {

std::string hexOf(Colour colour)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t part : {colour.red, colour.green, colour.blue}) {
        text += digits[part >> 4];
        text += digits[part & 15];
    }
    return text;
}

} // namespace window
