/*
 * Paints the history chart in device pixels. The widget works out a frame from its size and its
 * font's measures, scaled by the device pixel ratio. It asks the attached views for a drawing made
 * for that frame. It then replays the drawing through a painter adapter that turns fills, strokes,
 * spots and texts into QPainter calls. Pointer positions go back to the views in the same device
 * pixels, and with no views attached a default-made drawing is painted and nothing is reported.
 */
#include "gui/qt/HistoryChart.h"

#include "gui/qt/Controls.h"
#include "gui/qt/Theme.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gui::qt {

namespace {

// QPainter in device pixels, its font the chart's.
class QtChartPainter : public controller::ChartPainter {
public:
    // The metrics are taken from the painter's font when the adapter is made, so the painter's
    // font must already be the device font; paintEvent sets it first.
    QtChartPainter(QPainter& painter, QSize size) : m_painter(painter), m_size(size), m_metrics(painter.font()) {}

    void fill(window::Colour colour) override { m_painter.fillRect(QRect(QPoint(0, 0), m_size), colourOf(colour)); }

    void stroke(const controller::ChartStroke& stroke) override
    {
        // Level or upright on whole device pixels: drawn without smoothing, sharp.
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colourOf(stroke.colour), stroke.width);
        pen.setCapStyle(Qt::SquareCap);
        m_painter.setPen(pen);
        m_painter.drawLine(stroke.x1, stroke.y1, stroke.x2, stroke.y2);
    }

    void spot(const controller::ChartSpot& spot) override
    {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(colourOf(spot.colour));
        m_painter.drawEllipse(QPoint(spot.x, spot.y), spot.radius, spot.radius);
    }

    void text(const controller::ChartText& text) override
    {
        const QString shown = QStringOf(text.text);
        const int width = m_metrics.horizontalAdvance(shown);
        // Anchored by the text's measured width: at x 100 with width 40, Center starts the text at
        // 80, Right at 60, and any other anchor at 100.
        int x = text.x;
        if (text.anchor == history::ChartAnchor::Center)
            x -= width / 2;
        else if (text.anchor == history::ChartAnchor::Right)
            x -= width;
        m_painter.setPen(colourOf(text.colour));
        // The baseline is set so the text's middle sits near y: with ascent 12, descent 4 and y 50
        // the baseline is at 54.
        m_painter.drawText(QPoint(x, text.y + (m_metrics.ascent() - m_metrics.descent()) / 2), shown);
    }

private:
    QPainter& m_painter;
    QSize m_size;
    QFontMetrics m_metrics;
};

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Qt does not clear the background before each paint, since this attribute says the paint
    // event covers the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void HistoryChart::attach(controller::HistoryWindowViews& views)
{
    m_views = &views;
    update();
}

QFont HistoryChart::deviceFont() const
{
    // The widget's font at the device's pixels: the painter draws in device pixels.
    QFont scaled = font();
    // Example: a 13 px font at ratio 1.5 gives 19.5, rounded to 20; the result is never below 1.
    scaled.setPixelSize(std::max(1, int(std::lround(QFontInfo(font()).pixelSize() * devicePixelRatioF()))));
    return scaled;
}

history::ChartFrame HistoryChart::frame() const
{
    const qreal ratio = devicePixelRatioF();
    const QFontMetrics metrics(deviceFont());
    // A 400 by 300 widget at ratio 1.25 gives a 500 by 375 frame; charWidth and lineHeight are
    // never zero.
    return history::ChartFrame{
        .width = int(std::lround(width() * ratio)),
        .height = int(std::lround(height() * ratio)),
        .charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))),
        .lineHeight = std::max(1, metrics.height()),
    };
}

void HistoryChart::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const history::ChartFrame frame = this->frame();
    QPainter painter(this);
    // After this scaling, one painter unit is one device pixel, which matches the frame the
    // drawing was made for.
    painter.scale(1 / ratio, 1 / ratio);
    painter.setFont(deviceFont());
    // Kept in the widget so that lastDrawing() returns what was just painted.
    m_drawing = m_views ? m_views->drawing(frame, ratio) : controller::ChartDrawing{};
    QtChartPainter chartPainter(painter, QSize(frame.width, frame.height));
    controller::paint(m_drawing, chartPainter);
}

void HistoryChart::point(double logicalX)
{
    if (m_views)
        m_views->pointed(frame(), int(std::lround(logicalX * devicePixelRatioF())));
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event)
{
    point(event->position().x());
}

void HistoryChart::mousePressEvent(QMouseEvent* event)
{
    point(event->position().x());
}

void HistoryChart::leaveEvent(QEvent*)
{
    if (m_views)
        m_views->pointerLeft();
}

} // namespace gui::qt
