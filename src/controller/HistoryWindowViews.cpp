/*
 * Drives the history window's controls from a HistoryBrowser. Range buttons choose the browser's
 * range, and showRange then refreshes the checked marks, the totals labels and the chart. Pointer
 * events keep the hit that drawing passes on to drawChart. Every change that alters the chart ends
 * with a redrawChart request, after which the front end calls drawing to get what to paint.
 */
#include "controller/HistoryWindowViews.h"

#include <iterator>
#include <utility>

namespace controller {

// Keeps the button table the same length as the list of chart ranges.
static_assert(std::size(kRangeButtons) == history::kChartRanges.size());

HistoryWindowViews::HistoryWindowViews(std::unique_ptr<history::HistoryBrowser> browser, ControlSurface& controls,
                                       HistorySurface& window)
    : m_browser(std::move(browser)), m_controls(controls), m_window(window)
{
    m_browser->reload();
    showRange();
}

void HistoryWindowViews::reload()
{
    m_browser->reload();
    showRange();
}

void HistoryWindowViews::clicked(window::Control control)
{
    if (control == window::Control::HistorySaveButton) {
        saveCsv();
        return;
    }
    // A control that is neither the save button nor a range button does nothing.
    for (const RangeButton& button : kRangeButtons)
        if (button.button == control)
            choose(button.range);
}

void HistoryWindowViews::choose(history::ChartRange range)
{
    // A click on the range already shown is ignored, so the moment under the pointer and its text
    // are kept.
    if (range == m_browser->range())
        return;
    m_browser->choose(range);
    showRange();
}

void HistoryWindowViews::showRange()
{
    for (const RangeButton& button : kRangeButtons)
        m_controls.setChecked(button.button, button.range == m_browser->range());
    const std::vector<std::u16string> lines = m_browser->totals();
    // Exactly four labels are filled: fewer totals lines leave the rest blank (three lines clear
    // the forecast label), and any extra lines are dropped.
    for (std::size_t i = 0; i < std::size(kTotalsLabels); ++i)
        m_controls.setText(kTotalsLabels[i], i < lines.size() ? lines[i] : std::u16string());
    // The hit was measured on the previous chart, so it is dropped together with its text.
    m_hit.reset();
    m_controls.setText(window::Control::HistoryPointLabel, {});
    m_window.redrawChart();
}

void HistoryWindowViews::pointed(const history::ChartFrame& frame, int x)
{
    m_hit = m_browser->hitTest(frame, x);
    m_controls.setText(window::Control::HistoryPointLabel, m_hit ? m_hit->text : std::u16string());
    m_window.redrawChart();
}

void HistoryWindowViews::pointerLeft()
{
    // A redraw is needed only when a marker was showing; the label keeps its text in either case.
    if (!m_hit)
        return;
    m_hit.reset();
    m_window.redrawChart();
}

ChartDrawing HistoryWindowViews::drawing(const history::ChartFrame& frame, double scale) const
{
    return drawChart(m_browser->draw(frame), m_hit, scale);
}

void HistoryWindowViews::saveCsv()
{
    const std::optional<std::u16string> path = m_window.chooseSavePath(m_browser->suggestedCsvName());
    if (!path)
        return;
    const std::u16string failure = m_browser->saveCsv(*path);
    // An empty string from the browser means the file was written; any other text goes to an error
    // box.
    if (!failure.empty())
        m_window.showError(failure);
}

} // namespace controller
