#pragma once
// The history window's chart on Qt (window::Kind::Chart): the drawing the history window's
// logic gives (controller/ChartDrawing.h) painted with QPainter in device pixels, so that
// it is sharp at any scale; the pointer's moves, clicks and leaving reported back.

#include "controller/HistoryWindowViews.h"

#include <QWidget>

namespace gui::qt {

class HistoryChart : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    // What the chart shows and tells (the window's logic, which outlives the chart's use).
    void attach(controller::HistoryWindowViews& views);

    // The box and font sizes the drawing is made for, in device pixels.
    history::ChartFrame frame() const;
    // The drawing last painted (for tests: what the model and the look said to paint).
    const controller::ChartDrawing& lastDrawing() const { return m_drawing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void point(double logicalX);
    QFont deviceFont() const;

    controller::HistoryWindowViews* m_views = nullptr;
    controller::ChartDrawing m_drawing;
};

} // namespace gui::qt
