/*
 * Turns the chart model's picture into device-pixel strokes, spots and texts coloured from
 * window::kChartLook, then replays them onto a front end's painter. drawChart sorts the lines into
 * layers so the grid lies under the axes and the balance over both, scales widths and radii with
 * devicePixels, and adds the pointer's marker from the hit. paint then draws that ChartDrawing in
 * a fixed order, so the two steps share nothing but the value drawChart returns.
 */
#include "controller/ChartDrawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace controller {

using history::ChartInk;

namespace {

// An ink not listed in the switch takes the text colour.
window::Colour colourOf(ChartInk ink)
{
    const window::ChartLook& look = window::kChartLook;
    switch (ink) {
    case ChartInk::Grid: return look.grid;
    case ChartInk::Axis: return look.axis;
    case ChartInk::Balance: return look.balance;
    case ChartInk::Rise: return look.rise;
    case ChartInk::Marker: return look.marker;
    }
    return look.text;
}

// Grid under the axes, the balance over both.
int layerOf(ChartInk ink)
{
    // Every other ink, such as Axis, Rise or Marker, shares the middle layer.
    switch (ink) {
    case ChartInk::Grid: return 0;
    case ChartInk::Balance: return 2;
    default: return 1;
    }
}

} // namespace

int devicePixels(int designPixels, double scale)
{
    // Rounds to the nearest device pixel but never below one, so thin lines still show: 1 design
    // pixel gives 1 at scale 1.25, 2 at scale 1.5, and 0 raised to 1 at scale 0.3.
    return std::max(1, static_cast<int>(std::lround(designPixels * scale)));
}

ChartDrawing drawChart(history::ChartPicture picture, const std::optional<history::ChartHit>& hit, double scale)
{
    const window::ChartLook& look = window::kChartLook;
    const int line = devicePixels(look.lineWidth, scale);
    const int balanceLine = devicePixels(look.balanceLineWidth, scale);
    const int radius = devicePixels(look.dotRadius, scale);

    ChartDrawing drawing;
    drawing.background = look.background;
    std::vector<history::ChartLine> lines = picture.lines;
    // A stable sort keeps the model's order within a layer, so lines of the same layer still
    // overlap as the picture listed them.
    std::stable_sort(lines.begin(), lines.end(), [](const history::ChartLine& a, const history::ChartLine& b) {
        return layerOf(a.ink) < layerOf(b.ink);
    });
    for (const history::ChartLine& each : lines)
        drawing.strokes.push_back({each.x1, each.y1, each.x2, each.y2, colourOf(each.ink),
                                   each.ink == ChartInk::Balance ? balanceLine : line});
    for (const history::ChartDot& dot : picture.dots)
        drawing.spots.push_back({dot.x, dot.y, radius, colourOf(dot.ink)});
    for (const history::ChartLabel& label : picture.labels)
        drawing.texts.push_back({label.x, label.y, label.anchor, label.text, look.text});
    if (hit) {
        // The marker line spans the whole plot height at the hit's x, at the ordinary line width.
        drawing.markerLine = ChartStroke{hit->x, picture.plot.top, hit->x, picture.plot.bottom, look.marker, line};
        // The dot is added only when the moment had a balance, and it is one line width larger
        // than the other dots so it shows around any dot beneath it.
        if (hit->kopecks)
            drawing.markerSpot = ChartSpot{hit->x, hit->y, radius + line, look.marker};
    }
    // The picture is moved in last because the loops above still read from it.
    drawing.picture = std::move(picture);
    return drawing;
}

void paint(const ChartDrawing& drawing, ChartPainter& painter)
{
    painter.fill(drawing.background);
    for (const ChartStroke& stroke : drawing.strokes)
        painter.stroke(stroke);
    for (const ChartSpot& spot : drawing.spots)
        painter.spot(spot);
    for (const ChartText& text : drawing.texts)
        painter.text(text);
    if (drawing.markerLine)
        painter.stroke(*drawing.markerLine);
    if (drawing.markerSpot)
        painter.spot(*drawing.markerSpot);
}

} // namespace controller
