#pragma once
// The history chart as both front ends paint it: the chart model's picture
// (history/HistoryChart.h) in the look of window/Palette.h, with the moment under the
// pointer, at the display's scale, and the order its parts overlap in (paint). A front
// end only chooses how its system fills, draws a line, a dot and a text (ChartPainter).

#include "history/HistoryChart.h"
#include "window/Palette.h"

#include <optional>
#include <string>
#include <vector>

namespace controller {

// A straight line, level or upright on whole device pixels.
struct ChartStroke {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    window::Colour colour;
    int width = 1;
    bool operator==(const ChartStroke&) const = default;
};

// A filled round dot.
struct ChartSpot {
    int x = 0, y = 0;
    int radius = 0;
    window::Colour colour;
    bool operator==(const ChartSpot&) const = default;
};

// A text whose middle stands at y, anchored at x as the picture says.
struct ChartText {
    int x = 0, y = 0;
    history::ChartAnchor anchor = history::ChartAnchor::Left;
    std::u16string text;
    window::Colour colour;
};

struct ChartDrawing {
    history::ChartPicture picture; // what the model gave to draw
    window::Colour background;
    std::vector<ChartStroke> strokes; // the grid first, the axes over it, the balance over both
    std::vector<ChartSpot> spots;     // the rises and lone checks, over the lines
    std::vector<ChartText> texts;
    // The moment under the pointer, over everything: a line across the plot, and a dot on
    // the balance when there was one then.
    std::optional<ChartStroke> markerLine;
    std::optional<ChartSpot> markerSpot;
};

// Design pixels at scale device pixels each (the device pixel ratio, or DPI / 96), at
// least one.
int devicePixels(int designPixels, double scale);

ChartDrawing drawChart(history::ChartPicture picture, const std::optional<history::ChartHit>& hit, double scale);

// How a front end's system draws each part of the chart.
class ChartPainter {
public:
    virtual ~ChartPainter() = default;
    // The whole chart in one colour.
    virtual void fill(window::Colour colour) = 0;
    virtual void stroke(const ChartStroke& stroke) = 0;
    virtual void spot(const ChartSpot& spot) = 0;
    virtual void text(const ChartText& text) = 0;
};

// Each part of drawing over the ones before it: the background, the strokes, the spots,
// the texts, and the marker on top of everything.
void paint(const ChartDrawing& drawing, ChartPainter& painter);

} // namespace controller
