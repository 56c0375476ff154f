// The Qt history window off-screen, at the scale the test runs with (1, and 2 through
// QT_SCALE_FACTOR): its controls stand where the window description puts them under the
// described names, it draws the chart model's picture in device pixels in the described
// colours, the ranges switch the chart and the totals, a hover or a click shows the text of
// the point, "Сохранить в CSV..." writes the range where the user chose (or tells why
// not), and there is one window at a time, read again after each check and gone once it
// is closed.

#include "controller/HistoryWindows.h"
#include "gui/qt/HistoryWindow.h"
#include "gui/qt/Theme.h"
#include "gui/qt/shell/QtUi.h"
#include "history/HistoryCsv.h"
#include "window/Palette.h"
#include "Fakes.h"
#include "HistoryWindowRecords.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

using namespace gui::qt;
using namespace history;
using window::Control;

namespace {

using namespace history_window_records;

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

QRadioButton* RangeButton(const HistoryWindow& window, ChartRange range)
{
    for (const controller::RangeButton& button : controller::kRangeButtons)
        if (button.range == range)
            return window.control<QRadioButton>(button.button);
    return nullptr;
}

// The totals as the window shows them, one label a line.
QString TotalsShown(const HistoryWindow& window)
{
    QStringList lines;
    for (const Control label : controller::kTotalsLabels)
        lines << window.control<QLabel>(label)->text();
    return lines.join(QLatin1Char('\n'));
}

QString PointShown(const HistoryWindow& window)
{
    return window.control<QLabel>(Control::HistoryPointLabel)->text();
}

QPushButton* SaveButton(const HistoryWindow& window)
{
    return window.control<QPushButton>(Control::HistorySaveButton);
}

QRgb RgbOf(window::Colour colour)
{
    return qRgb(colour.red, colour.green, colour.blue);
}

class HistoryWindowTest : public ::testing::Test {
protected:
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
    static QImage shown(HistoryChart& chart)
    {
        chart.repaint();
        return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A pointer event at x (logical pixels) of the chart.
    static void send(HistoryChart& chart, QEvent::Type type, double x)
    {
        const QPointF at(x, chart.height() / 2.0);
        QMouseEvent event(type, at, chart.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &event);
    }

    FakeUtcClock clock{kNow};
    std::vector<BalanceRecord> records = twoMonths();
    int reads = 0;
    RecordingDialogs dialogs;
    std::optional<QString> chosenPath;
    QStringList suggestions;
};

TEST_F(HistoryWindowTest, DrawsTheModelsPictureInDevicePixels)
{
    auto window = open();
    HistoryChart& chart = *window->chart();
    const qreal ratio = chart.devicePixelRatioF();
    const QImage image = shown(chart);
    const ChartFrame frame = chart.frame();
    EXPECT_EQ(image.width(), frame.width);
    EXPECT_EQ(image.height(), frame.height);
    EXPECT_EQ(frame.width, qRound(chart.width() * ratio));

    const ChartPicture& drawn = chart.lastDrawing().picture;
    const ChartPicture expected = window->browser().draw(frame);
    EXPECT_EQ(drawn.plot, expected.plot);
    ASSERT_EQ(drawn.lines.size(), expected.lines.size());
    ASSERT_EQ(drawn.labels.size(), expected.labels.size());
    for (std::size_t i = 0; i < drawn.labels.size(); ++i)
        EXPECT_EQ(drawn.labels[i].text, expected.labels[i].text);

    // Every step of the balance on its device pixels, every rise's dot in its colour.
    const QRgb balance = RgbOf(window::kChartLook.balance);
    const QRgb rise = RgbOf(window::kChartLook.rise);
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
    QStringList ranges;
    for (const ChartRange range : kChartRanges)
        ranges << RangeButton(*window, range)->text();
    EXPECT_EQ(ranges, QStringList({"7 дней", "30 дней", "90 дней", "Год", "Всё"}));
    EXPECT_TRUE(RangeButton(*window, ChartRange::Month)->isChecked()) << "30 days first";
    EXPECT_EQ(TotalsShown(*window), Joined(window->browser().totals()));
    const QString month = TotalsShown(*window);

    RangeButton(*window, ChartRange::Week)->click();
    Settle();
    EXPECT_EQ(window->browser().range(), ChartRange::Week);
    EXPECT_EQ(TotalsShown(*window), Joined(window->browser().totals()));
    EXPECT_NE(TotalsShown(*window), month);
    EXPECT_TRUE(TotalsShown(*window).contains(QStringLiteral("Хватит примерно на")));
    EXPECT_EQ(window->chart()->lastDrawing().picture.lines.size(),
              window->browser().draw(window->chart()->frame()).lines.size());
    EXPECT_EQ(window->browser().model().start, kNow - 7 * kDay);

    RangeButton(*window, ChartRange::All)->click();
    EXPECT_EQ(window->browser().model().records.size(), records.size());
    EXPECT_EQ(reads, 1) << "a range is chosen from what was read";
}

TEST_F(HistoryWindowTest, HoverAndClickShowThePointsText)
{
    auto window = open();
    HistoryChart& chart = *window->chart();
    shown(chart);
    const qreal ratio = chart.devicePixelRatioF();
    const ChartRect plot = chart.lastDrawing().picture.plot;

    send(chart, QEvent::MouseMove, plot.right / ratio);
    const std::optional<ChartHit> last = window->browser().hitTest(chart.frame(), qRound(plot.right / ratio * ratio));
    ASSERT_TRUE(last);
    EXPECT_EQ(PointShown(*window), Q(last->text));
    EXPECT_TRUE(PointShown(*window).startsWith(QStringLiteral("17.12.2026 13:15 — ")));
    EXPECT_TRUE(PointShown(*window).endsWith(QStringLiteral(",00 р.")));

    // A click in the pause shows the gap; left of the plot nothing.
    const double middle = (plot.left + plot.right) / 2.0 / ratio;
    send(chart, QEvent::MouseButtonPress, middle);
    EXPECT_EQ(PointShown(*window),
              Q(window->browser().hitTest(chart.frame(), qRound(middle * ratio))->text));
    send(chart, QEvent::MouseMove, (plot.left - 4) / ratio);
    EXPECT_EQ(PointShown(*window), QString());
}

TEST_F(HistoryWindowTest, SavesTheRangeAsCsvWhereTheUserChose)
{
    auto window = open();
    RangeButton(*window, ChartRange::Week)->click();
    QTemporaryDir dir;
    chosenPath = dir.filePath(QStringLiteral("неделя.csv"));
    SaveButton(*window)->click();
    EXPECT_EQ(suggestions, QStringList{QStringLiteral("История баланса 17.12.2026.csv")});
    QFile file(*chosenPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), spreadsheetCsv(window->browser().model().records, kMoscow));
    EXPECT_TRUE(dialogs.errors.empty());

    // Cancelled: nothing; a folder that is not there: told why.
    chosenPath.reset();
    SaveButton(*window)->click();
    EXPECT_TRUE(dialogs.errors.empty());
    chosenPath = dir.filePath(QStringLiteral("нет/неделя.csv"));
    SaveButton(*window)->click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(Q(dialogs.errors[0]).startsWith(QStringLiteral("Не удалось сохранить файл ") + *chosenPath))
        << Utf8(dialogs.errors[0]);
}

TEST_F(HistoryWindowTest, OneWindowReadAfterEachCheckAndGoneOnceClosed)
{
    QtScheduler scheduler;
    controller::HistoryWindows windows(HistoryWindow::maker(dialogs, chooser()), scheduler);
    auto shownWindow = [&windows] { return dynamic_cast<HistoryWindow*>(windows.window()); };
    windows.historyChanged();
    windows.showHistory();
    EXPECT_EQ(windows.window(), nullptr) << "no model yet";
    int made = 0;
    windows.setBrowsers([this, &made] {
        ++made;
        return browser();
    });
    windows.showHistory();
    Settle();
    QPointer<HistoryWindow> first = shownWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(reads, 1);
    RangeButton(*first, ChartRange::Week)->click();

    windows.showHistory();
    EXPECT_EQ(shownWindow(), first.data()) << "brought to the front, not made again";
    EXPECT_EQ(made, 1);

    // A check came: read again, in the range chosen.
    records.push_back({kNow + kHour, kNow + kHour, 7000});
    clock.now += kHour;
    windows.historyChanged();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(first->browser().range(), ChartRange::Week);
    EXPECT_EQ(first->browser().model().records.back().kopecks, 7000);

    first->close();
    Settle();
    EXPECT_TRUE(first.isNull()) << "deleted with what it read";
    EXPECT_EQ(windows.window(), nullptr);
    windows.historyChanged();
    EXPECT_EQ(reads, 2);
    windows.showHistory();
    ASSERT_NE(shownWindow(), nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(shownWindow()->browser().range(), ChartRange::Month) << "a new window opens on 30 days";
}

TEST_F(HistoryWindowTest, EveryControlStandsWhereTheDesignPutsItUnderItsName)
{
    auto window = open();
    EXPECT_EQ(window->objectName(), QStringLiteral("historyWindow"));
    EXPECT_EQ(window->size(), QSize(window::kHistoryWindow.client.width, window::kHistoryWindow.client.height));
    for (const window::ControlDescription& described : window::kHistoryWindow.controls) {
        SCOPED_TRACE(std::string(described.name));
        QWidget* widget = window->findChild<QWidget*>(QStringOf(described.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget, window->control(described.id));
        EXPECT_EQ(widget->parentWidget(), window.get());
        EXPECT_EQ(widget->geometry(), QRect(described.place.left, described.place.top, described.place.width,
                                            described.place.height));
        EXPECT_EQ(widget->font().pixelSize(), described.fontPixels);
        EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, described.tab >= 0);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), Q(described.caption));
        }
    }
}

// The chart on the screen in the colours the look describes: its background, the grid
// under the axes, the balance and its rises, and the marker of the moment under the
// pointer.
TEST_F(HistoryWindowTest, TheChartsColoursAreTheDescribedOnes)
{
    auto window = open();
    HistoryChart& chart = *window->chart();
    const window::ChartLook& look = window::kChartLook;
    QImage image = shown(chart);
    const ChartPicture& drawn = chart.lastDrawing().picture;
    const ChartRect plot = drawn.plot;

    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(most->first, RgbOf(look.background)) << "the background";
    EXPECT_EQ(image.pixel(0, 0), RgbOf(look.background));

    // The axes along the plot's left and bottom edges.
    EXPECT_EQ(image.pixel(plot.left, (plot.top + plot.bottom) / 2), RgbOf(look.axis));
    EXPECT_EQ(image.pixel((plot.left + plot.right) / 2, plot.bottom), RgbOf(look.axis));
    // Each grid line in its ink, but where another line crosses it (the lowest lies under
    // the time axis).
    int gridLines = 0;
    for (const ChartLine& line : drawn.lines) {
        if (line.ink != ChartInk::Grid || line.x1 == line.x2 || line.y1 == plot.bottom)
            continue;
        int inked = 0, length = 0;
        for (int x = line.x1 + 1; x < line.x2; ++x, ++length)
            inked += image.pixel(x, line.y1) == RgbOf(look.grid);
        EXPECT_GT(inked, length / 2) << "the grid line at y " << line.y1;
        ++gridLines;
    }
    EXPECT_GE(gridLines, 2);
    EXPECT_GT(counts[RgbOf(look.balance)], 50);
    ASSERT_FALSE(drawn.dots.empty());
    for (const ChartDot& dot : drawn.dots)
        EXPECT_EQ(image.pixel(dot.x, dot.y), RgbOf(dot.ink == ChartInk::Rise ? look.rise : look.balance));
    EXPECT_EQ(counts.count(RgbOf(look.marker)), 0u) << "no marker before the pointer comes";

    // The moment under the pointer: its line across the plot, its dot on the balance.
    const qreal ratio = chart.devicePixelRatioF();
    send(chart, QEvent::MouseMove, plot.right / ratio);
    image = shown(chart);
    ASSERT_TRUE(chart.lastDrawing().markerLine && chart.lastDrawing().markerSpot);
    const controller::ChartStroke marker = *chart.lastDrawing().markerLine;
    EXPECT_EQ(image.pixel(marker.x1, (plot.top + plot.bottom) / 2), RgbOf(look.marker));
    const controller::ChartSpot spot = *chart.lastDrawing().markerSpot;
    EXPECT_EQ(image.pixel(spot.x, spot.y), RgbOf(look.marker));
}

// The palette of every window is the described one.
TEST(ThemeTest, ThePaletteIsTheDescribedOne)
{
    ApplySmokeyQuartzKamri(*qApp);
    const QPalette palette = QApplication::palette();
    const window::Palette& look = window::kPalette;
    EXPECT_EQ(palette.color(QPalette::Window).rgb(), RgbOf(look.window));
    EXPECT_EQ(palette.color(QPalette::WindowText).rgb(), RgbOf(look.ink));
    EXPECT_EQ(palette.color(QPalette::Base).rgb(), RgbOf(look.base));
    EXPECT_EQ(palette.color(QPalette::Button).rgb(), RgbOf(look.button));
    EXPECT_EQ(palette.color(QPalette::Highlight).rgb(), RgbOf(look.highlight));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text).rgb(), RgbOf(look.faded));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Base).rgb(), RgbOf(look.disabledBase));
    EXPECT_TRUE(qApp->styleSheet().contains(QString::fromStdString(window::hexOf(look.editBorder))));
}

} // namespace
