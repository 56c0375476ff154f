#pragma once
// The program's look, "Smokey Quartz Kamri", described once for both front ends: the
// colours of its windows (the palette) and of the history chart (its inks, and the widths
// of its lines and dots in design pixels). Plain colour values: the Qt front end makes its
// palette and style sheet of them, the Win32 one its brushes and its painting, and the UI
// tests read them from the JSON (describeAsJson) to compare with what the screen shows.

#include <cstdint>
#include <string>
#include <string_view>

namespace window {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// 0xRRGGBB as a colour.
constexpr Colour rgb(std::uint32_t value)
{
    return Colour{static_cast<std::uint8_t>(value >> 16 & 0xff), static_cast<std::uint8_t>(value >> 8 & 0xff),
                  static_cast<std::uint8_t>(value & 0xff)};
}

struct Palette {
    Colour window;          // the windows' background
    Colour ink;             // every text
    Colour faded;           // disabled text, placeholders
    Colour base;            // edit fields and lists
    Colour disabledBase;    // a disabled edit field
    Colour alternateBase;
    Colour toolTipBase;
    Colour button;          // push buttons
    Colour light;           // a button's frame: lit edges
    Colour midlight;
    Colour mid;             // shaded edges, a pressed button
    Colour dark;            // a button's outline
    Colour shadow;
    Colour highlight;       // selected text, the focus frame
    Colour highlightedText;
    Colour link;
    Colour linkVisited;
    Colour editBorder;      // an edit field's flat one-pixel border
    Colour editFocusBorder; // the same, with the keyboard focus
    Colour statusLine;      // the line above the status bar
};

inline constexpr Palette kPalette = {
    .window = rgb(0xd8d1c8),
    .ink = rgb(0x2a2420),
    .faded = rgb(0x9a8f84),
    .base = rgb(0xfaf7f3),
    .disabledBase = rgb(0xe6e0d8),
    .alternateBase = rgb(0xebe5de),
    .toolTipBase = rgb(0xfbf7f0),
    .button = rgb(0xcdc3b7),
    .light = rgb(0xefeae3),
    .midlight = rgb(0xe0d8ce),
    .mid = rgb(0xa89b8c),
    .dark = rgb(0x7d7062),
    .shadow = rgb(0x3d342c),
    .highlight = rgb(0x6f5b4b),
    .highlightedText = rgb(0xffffff),
    .link = rgb(0x6a4b2e),
    .linkVisited = rgb(0x503c2a),
    .editBorder = rgb(0x8c7f71),
    .editFocusBorder = rgb(0x5a4838),
    .statusLine = rgb(0xb3a798),
};

// The history chart: its background and texts, the ink of each kind of line and dot, and
// their sizes in design pixels (scaled with the display, at least one device pixel).
struct ChartLook {
    Colour background;
    Colour text;     // the axes' labels and the empty chart's text
    Colour grid;     // the ticks' lines across the plot
    Colour axis;     // the axes
    Colour balance;  // the balance's step line, and the dot of a lone check
    Colour rise;     // the dot where a rise was first seen
    Colour marker;   // the moment under the pointer: its line and its dot
    int lineWidth = 1;        // grid, axes and the marker's line
    int balanceLineWidth = 2; // the balance, twice as strong as the rest
    int dotRadius = 3;        // the marker's dot a line's width larger
};

inline constexpr ChartLook kChartLook = {
    .background = kPalette.base,
    .text = kPalette.ink,
    .grid = rgb(0xe0e4e8),
    .axis = rgb(0x5a6b7b),
    .balance = rgb(0x2c6a94),
    .rise = rgb(0x3a9a4a),
    .marker = rgb(0xc0392b),
    .lineWidth = 1,
    .balanceLineWidth = 2,
    .dotRadius = 3,
};

// The colours by their names in the JSON, in the order above.
struct PaletteEntry {
    std::string_view name;
    Colour Palette::*colour;
};
inline constexpr PaletteEntry kPaletteEntries[] = {
    {"window", &Palette::window},
    {"ink", &Palette::ink},
    {"faded", &Palette::faded},
    {"base", &Palette::base},
    {"disabledBase", &Palette::disabledBase},
    {"alternateBase", &Palette::alternateBase},
    {"toolTipBase", &Palette::toolTipBase},
    {"button", &Palette::button},
    {"light", &Palette::light},
    {"midlight", &Palette::midlight},
    {"mid", &Palette::mid},
    {"dark", &Palette::dark},
    {"shadow", &Palette::shadow},
    {"highlight", &Palette::highlight},
    {"highlightedText", &Palette::highlightedText},
    {"link", &Palette::link},
    {"linkVisited", &Palette::linkVisited},
    {"editBorder", &Palette::editBorder},
    {"editFocusBorder", &Palette::editFocusBorder},
    {"statusLine", &Palette::statusLine},
};
struct ChartInkEntry {
    std::string_view name;
    Colour ChartLook::*colour;
};
inline constexpr ChartInkEntry kChartInkEntries[] = {
    {"background", &ChartLook::background},
    {"text", &ChartLook::text},
    {"grid", &ChartLook::grid},
    {"axis", &ChartLook::axis},
    {"balance", &ChartLook::balance},
    {"rise", &ChartLook::rise},
    {"marker", &ChartLook::marker},
};

// "#rrggbb", as style sheets and the JSON write a colour.
std::string hexOf(Colour colour);

} // namespace window
