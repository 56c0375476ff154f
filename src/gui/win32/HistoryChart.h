#pragma once
// The history window's chart on Win32 (window::Kind::Chart): a child window of its own class
// that paints the drawing the history window's logic gives (controller/ChartDrawing.h) with
// GDI, off the screen first (no flicker), in the display's own pixels so that it stays
// sharp at 150 %; the pointer's moves and clicks reported back.

#include "controller/HistoryWindowViews.h"

#include <windows.h>

namespace gui::win32 {

class HistoryChart {
public:
    // The chart's window class, registered at its first use; Controls makes the window.
    static const wchar_t* windowClass();

    // The chart window as made among its window's controls.
    explicit HistoryChart(HWND chart);
    ~HistoryChart();
    HistoryChart(const HistoryChart&) = delete;
    HistoryChart& operator=(const HistoryChart&) = delete;

    // What the chart shows and tells (the window's logic, which outlives the chart's use).
    void attach(controller::HistoryWindowViews& views);

    // The box and font sizes the drawing is made for, in device pixels.
    history::ChartFrame frame() const;

private:
    static LRESULT CALLBACK procedure(HWND chart, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC target);

    HWND m_chart;
    controller::HistoryWindowViews* m_views = nullptr;
};

} // namespace gui::win32
