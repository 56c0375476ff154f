// The history's texts: money, moments, and the two CSV forms.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "history/HistoryCsv.h"
#include "history/HistoryText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace history;

namespace {

// Each case gives one amount in both forms. The text form groups thousands with a space and takes
// the decimal mark it is given; the plain form never groups and always uses a dot. The last case
// is the most negative int64, whose magnitude has no positive int64, so it tests the sign path at
// its limit.
TEST(HistoryText, Money)
{
    struct Case {
        std::int64_t kopecks;
        std::u16string text;
        std::string plain;
    };
    for (const Case& c : {Case{0, u"0,00", "0.00"}, Case{5, u"0,05", "0.05"}, Case{-5, u"-0,05", "-0.05"},
                          Case{12345, u"123,45", "123.45"}, Case{123456, u"1 234,56", "1234.56"},
                          Case{-100000, u"-1 000,00", "-1000.00"}, Case{100000000, u"1 000 000,00", "1000000.00"},
                          Case{std::numeric_limits<std::int64_t>::min(), u"-92 233 720 368 547 758,08",
                               "-92233720368547758.08"}}) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(moneyText(c.kopecks, u','), c.text);
        EXPECT_EQ(moneyPlain(c.kopecks), c.plain);
    }
    // The decimal mark is the only thing the second argument changes: 12345 kopecks is still
    // "123,45" apart from the dot.
    EXPECT_EQ(moneyText(12345, u'.'), u"123.45");
}

TEST(HistoryText, Moments)
{
    // The zone is three hours ahead of UTC, so 07:15:09 becomes 10:15 on screen, with the seconds
    // dropped, while the ISO form keeps them and the offset.
    const LocalTime moscow = kMoscow.localTime(Utc("2026-12-17 07:15:09"));
    EXPECT_EQ(dateTimeText(moscow), u"17.12.2026 10:15");
    EXPECT_EQ(isoText(moscow), "2026-12-17T10:15:09+03:00");
    // An offset of -(5*3600+1800) is -05:30, and 02:00 UTC less 5:30 falls at 20:30 on the
    // previous day.
    EXPECT_EQ(isoText(FixedZone(-(5 * 3600 + 1800)).localTime(Utc("2027-01-01 02:00:00"))), "2026-12-31T20:30:00-05:30");
    EXPECT_EQ(isoText(FixedZone(0).localTime(0)), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(dateText(Date{2027, 3, 8}), u"08.03.2027");
}

// Fields are first seen, last seen and kopecks. Only the first seen moment reaches the CSV rows.
const std::vector<BalanceRecord> kRecords = {
    {Utc("2026-12-17 07:15:00"), Utc("2026-12-17 09:00:00"), 123450},
    {Utc("2026-12-18 07:15:00"), Utc("2026-12-18 07:15:00"), -500},
    {Utc("2026-12-19 21:30:00"), Utc("2026-12-19 22:00:00"), 50000},
};

TEST(HistoryCsv, ForASpreadsheet)
{
    // Rows use the first seen moment in local time, semicolons, comma decimals without grouping
    // and CRLF ends. The change is the balance less the one before, empty on the first row. For
    // example, -500 - 123450 = -123950 kopecks is -1239,50, and 21:30 UTC shows as 00:30 of the
    // next day.
    EXPECT_EQ(spreadsheetCsv(kRecords, kMoscow),
              "\xEF\xBB\xBF" + Utf8(u"Дата;Баланс;Изменение\r\n"
                                    u"17.12.2026 10:15;1234,50;\r\n"
                                    u"18.12.2026 10:15;-5,00;-1239,50\r\n"
                                    u"20.12.2026 00:30;500,00;505,00\r\n"));
    // With no records only the header line is written.
    EXPECT_EQ(spreadsheetCsv({}, kMoscow), "\xEF\xBB\xBF" + Utf8(u"Дата;Баланс;Изменение\r\n"));
}

TEST(HistoryCsv, ForScriptsWithEachMomentsOwnOffset)
{
    // The offset is +3 hours before the switch moment and +4 after, so only the third record,
    // first seen after it, carries +04:00. That puts 21:30 UTC at 01:30.
    const SwitchingZone zone(3 * 3600, Utc("2026-12-19 00:00:00"), 4 * 3600);
    EXPECT_EQ(scriptCsv(kRecords, zone), "time,balance,change\n"
                                         "2026-12-17T10:15:00+03:00,1234.50,\n"
                                         "2026-12-18T10:15:00+03:00,-5.00,-1239.50\n"
                                         "2026-12-20T01:30:00+04:00,500.00,505.00\n");
}

} // namespace
