#pragma once
// The history as CSV: for a spreadsheet a Russian user opens by double-click (UTF-8 with
// a byte order mark, ";" between fields, comma decimals, CR LF line ends), and for scripts
// (the command line's --history: "," between fields, dot decimals, ISO 8601 times).
// One row per record, at the time its balance was first seen; the change is the
// difference from the row before, empty in the first row.

#include "history/HistoryStore.h"
#include "platform/Clock.h"

#include <string>
#include <vector>

namespace history {

// "Дата;Баланс;Изменение", then rows like "17.12.2026 10:15;123,45;-10,00".
std::string spreadsheetCsv(const std::vector<BalanceRecord>& records, const TimeZone& zone);
// "time,balance,change", then rows like "2026-12-17T10:15:00+03:00,123.45,-10.00".
std::string scriptCsv(const std::vector<BalanceRecord>& records, const TimeZone& zone);

} // namespace history
