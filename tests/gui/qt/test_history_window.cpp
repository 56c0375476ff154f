// The Qt history window off-screen, at the scale the test runs with (1, and 2 through
// QT_SCALE_FACTOR): it draws the chart model's picture in device pixels, the ranges switch
// the chart and the totals, a hover or a click shows the text of the point, "Сохранить в
// CSV..." writes the range where the user chose (or tells why not), and there is one
// window at a time, read again after each check and gone once it is closed.

#include "gui/qt/HistoryWindow.h"
#include "history/HistoryCsv.h"
#include "Fakes.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace gui::qt;
using namespace history;

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
const std::int64_t kNow = DaysSinceEpoch(Date{2026, 12, 17}) * kDay + 10 * kHour + 15 * 60; // 13:15 in Moscow
const FixedZone kMoscow{3 * 3600};

QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString Joined(const std::vector<std::u16string>& lines)
{
    QStringList list;
    for (const std::u16string& line : lines)
        list << Q(line);
    return list.join(QLatin1Char('\n'));
}

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

class HistoryWindowTest : public ::testing::Test {
protected:
    HistoryWindowTest()
    {
        // Two months of a daily charge with a top-up, and a pause of two days.
        std::int64_t kopecks = 50000;
        for (std::int64_t day = 60; day >= 0; --day) {
            if (day == 20)
                kopecks += 30000;
            if (day == 8 || day == 7)
                continue;
            records.push_back({kNow - day * kDay, kNow - day * kDay + 6 * kHour, kopecks});
            kopecks -= 700;
        }
        records.back().lastSeen = kNow;
    }

    std::unique_ptr<HistoryBrowser> browser()
    {
        return std::make_unique<HistoryBrowser>(
            [this] {
                ++reads;
                return records;
            },
            clock, kMoscow, u',', 3600);
    }
    std::unique_ptr<HistoryWindow> open()
    {
        auto window = std::make_unique<HistoryWindow>(browser(), dialogs, chooser());
        window->setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
        window->resize(640, 440);
        window->show();
        Settle();
        return window;
    }
    SavePathChooser chooser()
    {
        return [this](QWidget*, const QString& suggested) {
            suggestions << suggested;
            return chosenPath;
        };
    }
    // The chart as it is on the screen, in device pixels.
    static QImage shown(HistoryChartView& chart)
    {
        chart.repaint();
        return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A pointer event at x (logical pixels) of the chart.
    static void send(HistoryChartView& chart, QEvent::Type type, double x)
    {
        const QPointF at(x, chart.height() / 2.0);
        QMouseEvent event(type, at, chart.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    }

    FakeUtcClock clock{kNow};
    std::vector<BalanceRecord> records;
    int reads = 0;
    RecordingDialogs dialogs;
    std::optional<QString> chosenPath;
    QStringList suggestions;
};

TEST_F(HistoryWindowTest, DrawsTheModelsPictureInDevicePixels)
{
    auto window = open();
    HistoryChartView& chart = *window->chart();
    const qreal ratio = chart.devicePixelRatioF();
    const QImage image = shown(chart);
    const ChartFrame frame = chart.frame();
    EXPECT_EQ(image.width(), frame.width);
    EXPECT_EQ(image.height(), frame.height);
    EXPECT_EQ(frame.width, qRound(chart.width() * ratio));

    const ChartPicture& drawn = chart.lastPicture();
    const ChartPicture expected = window->browser().draw(frame);
    EXPECT_EQ(drawn.plot, expected.plot);
    ASSERT_EQ(drawn.lines.size(), expected.lines.size());
    ASSERT_EQ(drawn.labels.size(), expected.labels.size());
    for (std::size_t i = 0; i < drawn.labels.size(); ++i)
        EXPECT_EQ(drawn.labels[i].text, expected.labels[i].text);

    // Every step of the balance on its device pixels, every rise's dot in its colour.
    const QRgb balance = qRgb(0x2c, 0x6a, 0x94);
    const QRgb rise = qRgb(0x3a, 0x9a, 0x4a);
    int steps = 0;
    for (const ChartLine& line : drawn.lines) {
        if (line.ink != ChartInk::Balance)
            continue;
        const int x = (line.x1 + line.x2) / 2, y = (line.y1 + line.y2) / 2;
        const bool underADot = std::any_of(drawn.dots.begin(), drawn.dots.end(), [&](const ChartDot& dot) {
            return std::abs(dot.x - x) <= 5 * ratio && std::abs(dot.y - y) <= 5 * ratio;
        });
        if (underADot)
            continue;
        ++steps;
        EXPECT_EQ(image.pixel(x, y), balance) << x << "," << y;
    }
    EXPECT_GT(steps, 20);
    ASSERT_FALSE(drawn.dots.empty());
    for (const ChartDot& dot : drawn.dots)
        EXPECT_EQ(image.pixel(dot.x, dot.y), dot.ink == ChartInk::Rise ? rise : balance);
    // Nothing drawn but the background above the plot's right end (no blur of a scaled image).
    EXPECT_EQ(image.pixel(drawn.plot.right + 2, drawn.plot.top - 2), image.pixel(frame.width - 1, 0));
    // Text lands where the labels are: the pixels around a money label are not all background.
    const ChartLabel& money = drawn.labels.front();
    bool inked = false;
    for (int x = money.x - frame.charWidth * 3; x < money.x && !inked; ++x)
        inked = image.pixel(x, money.y) != image.pixel(frame.width - 1, 0);
    EXPECT_TRUE(inked) << Q(money.text).toStdString();
}

TEST_F(HistoryWindowTest, RangesSwitchTheChartAndTheTotals)
{
    auto window = open();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("История баланса"));
    for (const ChartRangeChoice& choice : kChartRanges)
        EXPECT_EQ(window->rangeButton(choice.range)->text(), Q(choice.label));
    EXPECT_TRUE(window->rangeButton(ChartRange::Month)->isChecked()) << "30 days first";
    EXPECT_EQ(window->totalsLabel()->text(), Joined(window->browser().totals()));
    const QString month = window->totalsLabel()->text();

    window->rangeButton(ChartRange::Week)->click();
    Settle();
    EXPECT_EQ(window->browser().range(), ChartRange::Week);
    EXPECT_EQ(window->totalsLabel()->text(), Joined(window->browser().totals()));
    EXPECT_NE(window->totalsLabel()->text(), month);
    EXPECT_TRUE(window->totalsLabel()->text().contains(QStringLiteral("Хватит примерно на")));
    EXPECT_EQ(window->chart()->lastPicture().lines.size(), window->browser().draw(window->chart()->frame()).lines.size());
    EXPECT_EQ(window->browser().model().start, kNow - 7 * kDay);

    window->rangeButton(ChartRange::All)->click();
    EXPECT_EQ(window->browser().model().records.size(), records.size());
    EXPECT_EQ(reads, 1) << "a range is chosen from what was read";
}

TEST_F(HistoryWindowTest, HoverAndClickShowThePointsText)
{
    auto window = open();
    HistoryChartView& chart = *window->chart();
    shown(chart);
    const qreal ratio = chart.devicePixelRatioF();
    const ChartRect plot = chart.lastPicture().plot;

    send(chart, QEvent::MouseMove, plot.right / ratio);
    const std::optional<ChartHit> last = window->browser().hitTest(chart.frame(), qRound(plot.right / ratio * ratio));
    ASSERT_TRUE(last);
    EXPECT_EQ(window->pointerLabel()->text(), Q(last->text));
    EXPECT_TRUE(window->pointerLabel()->text().startsWith(QStringLiteral("17.12.2026 13:15 — ")));
    EXPECT_TRUE(window->pointerLabel()->text().endsWith(QStringLiteral(",00 р.")));

    // A click in the pause shows the gap; left of the plot nothing.
    const double middle = (plot.left + plot.right) / 2.0 / ratio;
    send(chart, QEvent::MouseButtonPress, middle);
    EXPECT_EQ(window->pointerLabel()->text(),
              Q(window->browser().hitTest(chart.frame(), qRound(middle * ratio))->text));
    send(chart, QEvent::MouseMove, (plot.left - 4) / ratio);
    EXPECT_EQ(window->pointerLabel()->text(), QString());
}

TEST_F(HistoryWindowTest, SavesTheRangeAsCsvWhereTheUserChose)
{
    auto window = open();
    window->rangeButton(ChartRange::Week)->click();
    QTemporaryDir dir;
    chosenPath = dir.filePath(QStringLiteral("неделя.csv"));
    window->saveButton()->click();
    EXPECT_EQ(suggestions, QStringList{QStringLiteral("История баланса 17.12.2026.csv")});
    QFile file(*chosenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), spreadsheetCsv(window->browser().model().records, kMoscow));
    EXPECT_TRUE(dialogs.errors.empty());

    // Cancelled: nothing; a folder that is not there: told why.
    chosenPath.reset();
    window->saveButton()->click();
    EXPECT_TRUE(dialogs.errors.empty());
    chosenPath = dir.filePath(QStringLiteral("нет/неделя.csv"));
    window->saveButton()->click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(Q(dialogs.errors[0]).startsWith(QStringLiteral("Не удалось сохранить файл ") + *chosenPath))
        << Utf8(dialogs.errors[0]);
}

TEST_F(HistoryWindowTest, OneWindowReadAfterEachCheckAndGoneOnceClosed)
{
    HistoryWindows windows(dialogs, chooser());
    windows.historyChanged();
    windows.showHistory();
    EXPECT_EQ(windows.window(), nullptr) << "no model yet";
    int made = 0;
    windows.setBrowserSource([this, &made] {
        ++made;
        return browser();
    });
    windows.showHistory();
    Settle();
    QPointer<HistoryWindow> first = windows.window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(reads, 1);
    first->rangeButton(ChartRange::Week)->click();

    windows.showHistory();
    EXPECT_EQ(windows.window(), first.data()) << "brought to the front, not made again";
    EXPECT_EQ(made, 1);

    // A check came: read again, in the range chosen.
    records.push_back({kNow + kHour, kNow + kHour, 7000});
    clock.now += kHour;
    windows.historyChanged();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(first->browser().range(), ChartRange::Week);
    EXPECT_EQ(first->browser().model().records.back().kopecks, 7000);

    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "deleted with what it read";
    EXPECT_EQ(windows.window(), nullptr);
    windows.historyChanged();
    EXPECT_EQ(reads, 2);
    windows.showHistory();
    ASSERT_NE(windows.window(), nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(windows.window()->browser().range(), ChartRange::Month) << "a new window opens on 30 days";
}

} // namespace
