/*
 * Writes records as CSV text, one row per record at its first-seen time in the given zone, with
 * the change from the record before. The two forms differ only in header, separators, number and
 * time formats, and line ends.
 */
#include "history/HistoryCsv.h"

#include "history/HistoryText.h"
#include "text/Text.h"

namespace history {

namespace {

std::string spreadsheetMoney(std::int64_t kopecks)
{
    // No grouping: a spreadsheet reads "1234,50" as a number, "1 234,50" as text.
    std::string text = moneyPlain(kopecks);
    // moneyPlain's text ends with a decimal point and two kopeck digits, as in "123.45"; that
    // point becomes a comma.
    text[text.size() - 3] = ',';
    return text;
}

} // namespace

std::string spreadsheetCsv(const std::vector<BalanceRecord>& records, const TimeZone& zone)
{
    std::string csv = "\xEF\xBB\xBF" + text::toUtf8(u"Дата;Баланс;Изменение") + "\r\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        csv += text::toUtf8(dateTimeText(zone.localTime(records[i].firstSeen))) + ";"
               + spreadsheetMoney(records[i].kopecks) + ";"
               + (i > 0 ? spreadsheetMoney(records[i].kopecks - records[i - 1].kopecks) : std::string()) + "\r\n";
    }
    return csv;
}

std::string scriptCsv(const std::vector<BalanceRecord>& records, const TimeZone& zone)
{
    std::string csv = "time,balance,change\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        csv += isoText(zone.localTime(records[i].firstSeen)) + "," + moneyPlain(records[i].kopecks) + ","
               + (i > 0 ? moneyPlain(records[i].kopecks - records[i - 1].kopecks) : std::string()) + "\n";
    }
    return csv;
}

} // namespace history
