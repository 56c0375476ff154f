/*
 * Keeps one history window's state between events: the records last fetched through the source,
 * the chosen range and the model built from them. reload fetches and rebuilds, choose rebuilds
 * from the records already held, and every other method reads only the model, so the chart,
 * pointer text, totals and CSV always describe the same build.
 */
#include "history/HistoryBrowser.h"

#include "history/HistoryCsv.h"
#include "history/HistoryText.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "text/Text.h"

#include <utility>

namespace history {

HistoryBrowser::HistoryBrowser(RecordSource records, const UtcClock& clock, const TimeZone& zone,
                               char16_t decimalSeparator, std::int64_t checkPeriodSeconds)
    : m_source(std::move(records)),
      m_clock(clock),
      m_zone(zone),
      m_decimalSeparator(decimalSeparator),
      m_gapSeconds(gapSecondsFor(checkPeriodSeconds))
{
    // The model stays empty until the first reload but already carries the opening range, matching
    // m_range.
    m_model.range = m_range;
}

ChartContext HistoryBrowser::context() const
{
    return ChartContext{.zone = m_zone, .decimalSeparator = m_decimalSeparator, .gapSeconds = m_gapSeconds};
}

void HistoryBrowser::reload()
{
    // A source that fails gives an empty list, which builds an empty chart.
    m_records = m_source();
    choose(m_range);
}

void HistoryBrowser::choose(ChartRange range)
{
    m_range = range;
    m_model = buildChart(m_records, range, m_clock.utcSeconds(), context());
}

ChartPicture HistoryBrowser::draw(const ChartFrame& frame) const
{
    return drawChart(m_model, frame, context());
}

std::optional<ChartHit> HistoryBrowser::hitTest(const ChartFrame& frame, int x) const
{
    return history::hitTest(m_model, frame, context(), x);
}

std::vector<std::u16string> HistoryBrowser::totals() const
{
    return totalsTexts(m_model.totals, m_decimalSeparator);
}

std::string HistoryBrowser::csv() const
{
    // Reads the model's records, so the CSV holds only the chosen range, including the record in
    // effect at its start.
    return spreadsheetCsv(m_model.records, m_zone);
}

std::u16string HistoryBrowser::suggestedCsvName() const
{
    return u"История баланса " + dateText(m_zone.localTime(m_clock.utcSeconds()).date) + u".csv";
}

std::u16string HistoryBrowser::saveCsv(const std::u16string& path) const
{
    std::string error;
    if (platform::WriteFileWhole(path, csv(), platform::WriteOptions{}, &error))
        return {};
    platform::LogWarning("history: cannot save the CSV file " + text::toUtf8(path) + ": " + error);
    return u"Не удалось сохранить файл " + path + u"\r\n" + text::fromUtf8(error);
}

} // namespace history
