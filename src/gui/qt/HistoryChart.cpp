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

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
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
    scaled.setPixelSize(std::max(1, int(std::lround(QFontInfo(font()).pixelSize() * devicePixelRatioF()))));
    return scaled;
}

history::ChartFrame HistoryChart::frame() const
{
    const qreal ratio = devicePixelRatioF();
    const QFontMetrics metrics(deviceFont());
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
    QPainter painter(this);
    painter.scale(1 / ratio, 1 / ratio);
    m_drawing = m_views ? m_views->drawing(frame(), ratio) : controller::ChartDrawing{};
    painter.fillRect(QRect(QPoint(0, 0), QSize(frame().width, frame().height)), colourOf(m_drawing.background));

    // Lines are level or upright on whole device pixels: drawn without smoothing, sharp.
    auto drawStroke = [&](const controller::ChartStroke& stroke) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colourOf(stroke.colour), stroke.width);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLine(stroke.x1, stroke.y1, stroke.x2, stroke.y2);
    };
    auto drawSpot = [&](const controller::ChartSpot& spot) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colourOf(spot.colour));
        painter.drawEllipse(QPoint(spot.x, spot.y), spot.radius, spot.radius);
    };
    for (const controller::ChartStroke& stroke : m_drawing.strokes)
        drawStroke(stroke);
    for (const controller::ChartSpot& spot : m_drawing.spots)
        drawSpot(spot);

    const QFont font = deviceFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    for (const controller::ChartText& text : m_drawing.texts) {
        const QString shown = QStringOf(text.text);
        const int width = metrics.horizontalAdvance(shown);
        int x = text.x;
        if (text.anchor == history::ChartAnchor::Center)
            x -= width / 2;
        else if (text.anchor == history::ChartAnchor::Right)
            x -= width;
        painter.setPen(colourOf(text.colour));
        painter.drawText(QPoint(x, text.y + (metrics.ascent() - metrics.descent()) / 2), shown);
    }

    if (m_drawing.markerLine)
        drawStroke(*m_drawing.markerLine);
    if (m_drawing.markerSpot)
        drawSpot(*m_drawing.markerSpot);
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
