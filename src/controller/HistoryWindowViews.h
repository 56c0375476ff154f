#pragma once
// What the history window shows and does, mapped once onto the controls of
// window::kHistoryWindow for both front ends: the chart's ranges as its radio buttons, the
// moment under the pointer in its label, one label per line of the totals, "Сохранить в
// CSV..." and the chart's drawing. What it shows comes from history::HistoryBrowser. The
// front end gives its controls by their IDs (ControlSurface, as for every window) and the
// window's own ways (HistorySurface), paints the drawing and reports the clicks and the
// pointer.

#include "controller/ChartDrawing.h"
#include "controller/WindowViews.h"
#include "history/HistoryBrowser.h"
#include "window/WindowDescription.h"

#include <memory>
#include <optional>
#include <string>

namespace controller {

// The radio button of each range, in the order of history::kChartRanges.
struct RangeButton {
    history::ChartRange range;
    window::Control button;
};
inline constexpr RangeButton kRangeButtons[] = {
    {history::ChartRange::Week, window::Control::HistoryWeekButton},
    {history::ChartRange::Month, window::Control::HistoryMonthButton},
    {history::ChartRange::Quarter, window::Control::HistoryQuarterButton},
    {history::ChartRange::Year, window::Control::HistoryYearButton},
    {history::ChartRange::All, window::Control::HistoryAllButton},
};

// The labels of the totals, one line of HistoryBrowser::totals each, the forecast last.
inline constexpr window::Control kTotalsLabels[] = {
    window::Control::HistorySpentLabel, window::Control::HistoryRisenLabel, window::Control::HistoryPerDayLabel,
    window::Control::HistoryForecastLabel};

// The front end's history window besides its controls.
class HistorySurface {
public:
    virtual ~HistorySurface() = default;
    // The chart is painted again (from HistoryWindowViews::drawing).
    virtual void redrawChart() = 0;
    // The file the CSV goes to, asked in the system's save dialog with a suggested file
    // name; nothing when the user cancelled.
    virtual std::optional<std::u16string> chooseSavePath(const std::u16string& suggestedName) = 0;
    virtual void showError(const std::u16string& text) = 0;
};

class HistoryWindowViews {
public:
    // The window's controls are made: the history is read and shown on the first range.
    HistoryWindowViews(std::unique_ptr<history::HistoryBrowser> browser, ControlSurface& controls,
                       HistorySurface& window);

    // The history read again (a check was recorded): the same range, the moment dropped.
    void reload();
    // A click on a control of the window: a range's button chooses it, the CSV button
    // asks for the file and writes the range there (a failure in an error box).
    void clicked(window::Control control);
    // The pointer over the chart (a move or a click) at x of frame: the moment there and
    // its marker; outside the plot, none.
    void pointed(const history::ChartFrame& frame, int x);
    // The pointer left the chart: the marker goes, the moment's text stays.
    void pointerLeft();
    // The chart in frame's device pixels, scale of them to a design pixel.
    ChartDrawing drawing(const history::ChartFrame& frame, double scale) const;

    const history::HistoryBrowser& browser() const { return *m_browser; }

private:
    void choose(history::ChartRange range);
    // The chosen range's marks, totals and chart, without a moment.
    void showRange();
    void saveCsv();

    std::unique_ptr<history::HistoryBrowser> m_browser;
    ControlSurface& m_controls;
    HistorySurface& m_window;
    std::optional<history::ChartHit> m_hit;
};

} // namespace controller
