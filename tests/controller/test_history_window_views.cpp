// The history window's logic that both front ends share, on a recording surface: the
// ranges as the described radio buttons, the totals one line a label, the moment under the
// pointer, the CSV through the save question; the chart's drawing in the described look,
// its parts painted in the order they overlap; and one window at a time, read again after each check and dropped from the message loop
// once it is closed.

#include "controller/ChartDrawing.h"
#include "controller/HistoryWindowViews.h"
#include "controller/HistoryWindows.h"
#include "history/HistoryCsv.h"
#include "window/Palette.h"

#include "Fakes.h"
#include "HistoryWindowRecords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

using namespace controller;
using history::ChartRange;
using window::Control;

namespace {

using namespace history_window_records;
// One frame serves every drawing and pointer call in these tests, so a plot rectangle taken from
// one drawing holds for the hit tests made later with the same frame.
const history::ChartFrame kFrame{.width = 544, .height = 256, .charWidth = 7, .lineHeight = 14};

// The window's controls as the logic sets them, and what it asks of the window.
class RecordingSurface : public ControlSurface, public HistorySurface {
public:
    // setText writes here; text() answers an empty string for a control that was never set.
    std::map<Control, std::u16string> texts;
    std::map<Control, bool> marks;
    // Counts the redrawChart calls; tests compare it before and after an action to prove that the
    // action asked for a redraw.
    int redraws = 0;
    std::vector<std::u16string> suggestions;
    // The answer chooseSavePath gives. An empty optional is a cancelled save question.
    std::optional<std::u16string> chosenPath;
    // Collects every showError text in order, so a test can count the errors as well as read them.
    std::vector<std::u16string> errors;

    std::u16string text(Control control) const override { return texts.count(control) ? texts.at(control) : u""; }
    void setText(Control control, const std::u16string& text) override { texts[control] = text; }
    bool checked(Control control) const override { return marks.count(control) && marks.at(control); }
    void setChecked(Control control, bool checked) override { marks[control] = checked; }
    // Enabling, focus, hints and item lists are not looked at by these tests, so these overrides
    // do nothing and chosenItem always answers 0.
    void enable(Control, bool) override {}
    void focus(Control) override {}
    void setHint(Control, const std::u16string&) override {}
    void setItems(Control, const std::vector<std::u16string>&, std::size_t) override {}
    std::size_t chosenItem(Control) const override { return 0; }
    void redrawChart() override { ++redraws; }
    std::optional<std::u16string> chooseSavePath(const std::u16string& suggestedName) override
    {
        // The suggested name is noted before the answer is returned, so it is kept even when the
        // save is cancelled.
        suggestions.push_back(suggestedName);
        return chosenPath;
    }
    void showError(const std::u16string& text) override { errors.push_back(text); }

    // The range buttons checked, in the window's order.
    std::vector<Control> checkedButtons() const
    {
        // Walks kRangeButtons, so the result follows the window's order. A radio group with
        // exactly one mark gives a vector with one element.
        std::vector<Control> on;
        for (const RangeButton& button : kRangeButtons)
            if (checked(button.button))
                on.push_back(button.button);
        return on;
    }
    std::vector<std::u16string> totalsShown() const
    {
        std::vector<std::u16string> lines;
        for (const Control label : kTotalsLabels)
            lines.push_back(texts.count(label) ? texts.at(label) : u"(never set)");
        return lines;
    }
};

class HistoryWindowViewsTest : public ::testing::Test {
protected:
    std::unique_ptr<history::HistoryBrowser> browser()
    {
        // Each browser reads through this lambda, so the fixture sees every reading the views
        // make.
        return std::make_unique<history::HistoryBrowser>(
            [this] {
                // Lets a test tell a real reload apart from a range chosen from records that were
                // already read.
                ++reads;
                // Returns the vector by value, so records appended afterwards reach the browser
                // only at its next reading.
                return records;
            },
            clock, kMoscow, u',', 3600);
    }

    FakeUtcClock clock{kNow};
    // The data the reader hands out. A test may append to it and then reload.
    std::vector<history::BalanceRecord> records = twoMonths();
    int reads = 0;
    RecordingSurface surface;
};

TEST_F(HistoryWindowViewsTest, RangeButtonsAreTheDescribedRadioButtonsInTheChartsOrder)
{
    std::vector<std::u16string> captions;
    for (std::size_t i = 0; i < std::size(kRangeButtons); ++i) {
        EXPECT_EQ(kRangeButtons[i].range, history::kChartRanges[i]);
        const window::ControlDescription& button = window::describe(kRangeButtons[i].button);
        EXPECT_EQ(button.kind, window::Kind::RadioButton);
        // Compares addresses, so the button must belong to the one kHistoryWindow description
        // itself, not to an equal copy.
        EXPECT_EQ(&window::windowOf(button.id), &window::kHistoryWindow);
        captions.emplace_back(button.caption);
    }
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"7 дней", u"30 дней", u"90 дней", u"Год", u"Всё"}));
    // Each totals label must be a plain label, because the views only ever set its text.
    for (const Control label : kTotalsLabels)
        EXPECT_EQ(window::describe(label).kind, window::Kind::Label);
}

TEST_F(HistoryWindowViewsTest, OpensOnThirtyDaysAndARangeSwitchesTheTotals)
{
    // Constructing the views reads the history once and fills the surface before any click.
    HistoryWindowViews views(browser(), surface, surface);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(surface.checkedButtons(), std::vector<Control>{Control::HistoryMonthButton}) << "30 days first";
    EXPECT_EQ(window::describe(Control::HistoryMonthButton).caption, u"30 дней");
    EXPECT_EQ(surface.totalsShown(), views.browser().totals());
    EXPECT_EQ(surface.texts[Control::HistoryPointLabel], u"");
    const std::vector<std::u16string> month = surface.totalsShown();

    // Kept so the later comparison shows that switching the range led to at least one redraw.
    const int redraws = surface.redraws;
    views.clicked(Control::HistoryWeekButton);
    EXPECT_EQ(views.browser().range(), ChartRange::Week);
    EXPECT_EQ(surface.checkedButtons(), std::vector<Control>{Control::HistoryWeekButton});
    EXPECT_EQ(surface.totalsShown(), views.browser().totals());
    EXPECT_NE(surface.totalsShown(), month);
    // rfind with position 0 is a starts-with test: in the week range the fourth totals line opens
    // with the forecast.
    EXPECT_EQ(surface.totalsShown()[3].rfind(u"Хватит примерно на", 0), 0u) << Utf8(surface.totalsShown()[3]);
    EXPECT_GT(surface.redraws, redraws);
    // The week model starts exactly seven days before the fixed clock.
    EXPECT_EQ(views.browser().model().start, kNow - 7 * kDay);

    views.clicked(Control::HistoryAllButton);
    EXPECT_EQ(views.browser().model().records.size(), records.size());
    // Still one reading: choosing "all" filters the records already held instead of asking the
    // reader again.
    EXPECT_EQ(reads, 1) << "a range is chosen from what was read";
}

TEST_F(HistoryWindowViewsTest, ThePointerShowsItsMomentAndItsMarker)
{
    HistoryWindowViews views(browser(), surface, surface);
    // The plot rectangle comes from a scale-1 drawing. Its right edge is where the newest record
    // sits in these tests.
    const history::ChartRect plot = views.drawing(kFrame, 1).picture.plot;

    views.pointed(kFrame, plot.right);
    const std::optional<history::ChartHit> last = views.browser().hitTest(kFrame, plot.right);
    // kopecks being set means a balance lies under the pointer, which is the case in which a
    // marker spot is drawn.
    ASSERT_TRUE(last && last->kopecks);
    EXPECT_EQ(surface.texts[Control::HistoryPointLabel], last->text);
    // The moment's text starts with its local date and time, then a dash.
    EXPECT_EQ(surface.texts[Control::HistoryPointLabel].rfind(u"17.12.2026 13:15 — ", 0), 0u);
    ChartDrawing drawing = views.drawing(kFrame, 1);
    ASSERT_TRUE(drawing.markerLine && drawing.markerSpot);
    // The marker line runs the full plot height at the pointer's x with width 1, and uses the
    // look's marker colour.
    EXPECT_EQ(*drawing.markerLine,
              (ChartStroke{plot.right, plot.top, plot.right, plot.bottom, window::kChartLook.marker, 1}));
    // The spot has radius 4 and sits on the hit's own coordinates, not on the pointer's.
    EXPECT_EQ(*drawing.markerSpot, (ChartSpot{last->x, last->y, 4, window::kChartLook.marker}));

    // The pointer leaves the chart: the marker goes, the text stays; left of the plot nothing.
    views.pointerLeft();
    // Leaving the chart removes only the marker; the label keeps showing the last moment.
    EXPECT_FALSE(views.drawing(kFrame, 1).markerLine);
    EXPECT_EQ(surface.texts[Control::HistoryPointLabel], last->text);
    // Four pixels left of the plot there is no moment, so the label is emptied.
    views.pointed(kFrame, plot.left - 4);
    EXPECT_EQ(surface.texts[Control::HistoryPointLabel], u"");
    EXPECT_FALSE(views.drawing(kFrame, 1).markerLine);

    // Another range or a reload drops the moment.
    views.pointed(kFrame, plot.right);
    // A range switch forgets the pointed moment, so neither the label nor the marker refer to a
    // point outside the new range.
    views.clicked(Control::HistoryWeekButton);
    EXPECT_EQ(surface.texts[Control::HistoryPointLabel], u"");
    EXPECT_FALSE(views.drawing(kFrame, 1).markerLine);
}

TEST_F(HistoryWindowViewsTest, ACheckMakesItReadAgainInTheRangeChosen)
{
    HistoryWindowViews views(browser(), surface, surface);
    views.clicked(Control::HistoryWeekButton);
    // The new record is appended after the week was chosen. It can appear only through the reload
    // below.
    records.push_back({kNow + kHour, kNow + kHour, 7000});
    clock.now += kHour;
    views.reload();
    // Two readings in all: one at construction and one at reload.
    EXPECT_EQ(reads, 2);
    // A reload keeps the range the user chose instead of going back to 30 days.
    EXPECT_EQ(views.browser().range(), ChartRange::Week);
    EXPECT_EQ(surface.checkedButtons(), std::vector<Control>{Control::HistoryWeekButton});
    EXPECT_EQ(views.browser().model().records.back().kopecks, 7000);
    EXPECT_EQ(surface.totalsShown(), views.browser().totals());
}

TEST_F(HistoryWindowViewsTest, SavesTheRangeAsCsvWhereTheUserChose)
{
    HistoryWindowViews views(browser(), surface, surface);
    views.clicked(Control::HistoryWeekButton);
    TempDir dir;
    // The chosen path has a non-ASCII name, so the save must write to the path exactly as the user
    // gave it.
    surface.chosenPath = dir.fileText("неделя.csv");
    views.clicked(Control::HistorySaveButton);
    // The suggested name carries the fixed clock's day, 17.12.2026, whatever range is shown.
    EXPECT_EQ(surface.suggestions, std::vector<std::u16string>{u"История баланса 17.12.2026.csv"});
    // The file holds exactly the CSV of the week model's records, so only the chosen range is
    // saved.
    EXPECT_EQ(ReadFile(dir.file("неделя.csv")), history::spreadsheetCsv(views.browser().model().records, kMoscow));
    EXPECT_TRUE(surface.errors.empty());

    // Cancelled: nothing; a folder that is not there: told why.
    surface.chosenPath.reset();
    views.clicked(Control::HistorySaveButton);
    EXPECT_TRUE(surface.errors.empty());
    // The subfolder "нет" does not exist, so the write fails and one error begins with the message
    // and the chosen path.
    surface.chosenPath = dir.fileText("нет/неделя.csv");
    views.clicked(Control::HistorySaveButton);
    ASSERT_EQ(surface.errors.size(), 1u);
    EXPECT_EQ(surface.errors[0].rfind(u"Не удалось сохранить файл " + *surface.chosenPath, 0), 0u)
        << Utf8(surface.errors[0]);
}

TEST(ChartDrawing, TheModelsPictureInTheDescribedInksGridFirstBalanceLast)
{
    using history::ChartInk;
    history::ChartPicture picture;
    // Its top 10 and bottom 220 reappear below as the ends of the gap marker line.
    picture.plot = {40, 10, 500, 220};
    // The inks are mixed on purpose. The drawing must put grid, then axis, then balance strokes in
    // order, keeping the input order within each ink, which is why strokes[4] is the first balance
    // line given.
    picture.lines = {{40, 220, 500, 220, ChartInk::Axis},   {50, 20, 60, 20, ChartInk::Balance},
                     {40, 100, 500, 100, ChartInk::Grid},   {40, 10, 40, 220, ChartInk::Axis},
                     {60, 20, 60, 40, ChartInk::Balance},   {200, 10, 200, 220, ChartInk::Grid}};
    // Dots keep their order. Each one's ink picks its colour and the scale picks its radius.
    picture.dots = {{60, 40, ChartInk::Rise}, {300, 50, ChartInk::Balance}};
    picture.labels = {{35, 100, history::ChartAnchor::Right, u"100"}};
    const window::ChartLook& look = window::kChartLook;

    struct Case {
        double scale;
        int line, balanceLine, radius;
    };
    // Each case gives line width, balance line width and dot radius for a scale. The numbers match
    // 1, 2 and 3 times the scale rounded half up, e.g. 1.5 × 3 = 4.5 gives a radius of 5.
    for (const Case& c : {Case{1, 1, 2, 3}, Case{1.5, 2, 3, 5}, Case{2, 2, 4, 6}}) {
        SCOPED_TRACE(c.scale);
        const ChartDrawing drawing = drawChart(picture, std::nullopt, c.scale);
        EXPECT_EQ(drawing.background, look.background);
        std::vector<window::Colour> inks;
        for (const ChartStroke& stroke : drawing.strokes) {
            inks.push_back(stroke.colour);
            // Only strokes in the balance colour get the thicker width; grid and axis strokes
            // share the thin one.
            EXPECT_EQ(stroke.width, stroke.colour == look.balance ? c.balanceLine : c.line);
        }
        EXPECT_EQ(inks, (std::vector<window::Colour>{look.grid, look.grid, look.axis, look.axis, look.balance,
                                                     look.balance}));
        EXPECT_EQ(drawing.strokes[4], (ChartStroke{50, 20, 60, 20, look.balance, c.balanceLine}));
        EXPECT_EQ(drawing.spots, (std::vector<ChartSpot>{{60, 40, c.radius, look.rise}, {300, 50, c.radius, look.balance}}));
        ASSERT_EQ(drawing.texts.size(), 1u);
        EXPECT_EQ(drawing.texts[0].text, u"100");
        EXPECT_EQ(drawing.texts[0].colour, look.text);
        // The drawing keeps its source picture with every line, even after the strokes are sorted.
        EXPECT_EQ(drawing.picture.lines.size(), picture.lines.size());
        EXPECT_FALSE(drawing.markerLine);
    }

    // A moment in a gap: its line, no dot.
    const ChartDrawing gap = drawChart(picture, history::ChartHit{.time = 0, .kopecks = {}, .x = 120, .y = 220, .text = {}}, 1);
    EXPECT_EQ(gap.markerLine, (ChartStroke{120, 10, 120, 220, look.marker, 1}));
    EXPECT_FALSE(gap.markerSpot);
}

// A painter that notes each part as it comes: its kind and where it stands.
class PaintingJournal : public ChartPainter {
public:
    std::vector<std::string> parts;

    // A fill has no position, so only its kind is noted.
    void fill(window::Colour) override { parts.push_back("fill"); }
    void stroke(const ChartStroke& stroke) override { note("stroke", stroke.x1, stroke.y1); }
    void spot(const ChartSpot& spot) override { note("spot", spot.x, spot.y); }
    void text(const ChartText& text) override { note("text " + Utf8(text.text), text.x, text.y); }

private:
    void note(const std::string& kind, int x, int y)
    {
        // Entries read like "stroke 1,1", so an expected list states both the order of the parts
        // and each part's start.
        parts.push_back(kind + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

TEST(ChartDrawing, PaintedBackgroundFirstThenLinesDotsTextsAndTheMarkerOnTop)
{
    ChartDrawing drawing;
    // Colours are left default because only the order of painting is checked here.
    drawing.strokes = {{1, 1, 9, 1, {}, 1}, {1, 2, 9, 2, {}, 2}};
    drawing.spots = {{3, 3, 2, {}}};
    drawing.texts = {{4, 4, history::ChartAnchor::Left, u"100", {}}};

    struct Case {
        const char* name;
        std::optional<ChartStroke> markerLine;
        std::optional<ChartSpot> markerSpot;
        // Whatever is listed here must come last, so the marker is painted over the chart's own
        // parts.
        std::vector<std::string> marker; // painted after everything else
    };
    const Case cases[] = {
        {"no moment", std::nullopt, std::nullopt, {}},
        {"a moment in a gap", ChartStroke{5, 0, 5, 9, {}, 1}, std::nullopt, {"stroke 5,0"}},
        {"a moment on the balance", ChartStroke{6, 0, 6, 9, {}, 1}, ChartSpot{6, 2, 4, {}}, {"stroke 6,0", "spot 6,2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawing.markerLine = c.markerLine;
        drawing.markerSpot = c.markerSpot;
        PaintingJournal journal;
        paint(drawing, journal);
        // The background comes first, then strokes, spots and texts in that order, and the marker
        // parts from the case are appended after them.
        std::vector<std::string> expected = {"fill", "stroke 1,1", "stroke 1,2", "spot 3,3", "text 100 4,4"};
        expected.insert(expected.end(), c.marker.begin(), c.marker.end());
        EXPECT_EQ(journal.parts, expected);
    }
}

// The front end's window as the holder keeps it.
class FakeHistoryWindow : public HistoryWindowFrame {
public:
    FakeHistoryWindow(std::vector<std::string>& journal, int number) : journal(journal), number(number) {}
    // The destructor writes to the journal, so the tests see exactly when the holder lets a window
    // go.
    ~FakeHistoryWindow() override { journal.push_back("window " + std::to_string(number) + " dropped"); }
    void toFront() override { journal.push_back("window " + std::to_string(number) + " to front"); }
    void reload() override { journal.push_back("window " + std::to_string(number) + " reads"); }
    std::vector<std::string>& journal;
    int number;
};

class HistoryWindowsTest : public ::testing::Test {
protected:
    HistoryWindows::Maker maker()
    {
        return [this](std::unique_ptr<history::HistoryBrowser> browser, std::function<void()> closed) {
            EXPECT_NE(browser, nullptr);
            // Each window's closing callback is kept, and the window's number is its position in
            // closers plus one.
            closers.push_back(std::move(closed));
            journal.push_back("window " + std::to_string(closers.size()) + " made");
            return std::make_unique<FakeHistoryWindow>(journal, int(closers.size()));
        };
    }
    HistoryWindows::Browsers browsers()
    {
        // Every browser reads an empty history, because these tests check only when windows are
        // made, read and dropped.
        return [this] { return std::make_unique<history::HistoryBrowser>([] { return std::vector<history::BalanceRecord>(); }, clock, kMoscow, u',', 3600); };
    }
    std::vector<std::string> taken()
    {
        // Empties the journal and returns what was in it, so each expectation sees only the
        // entries written since the last call.
        return std::exchange(journal, {});
    }

    FakeUtcClock clock{kNow};
    // Keeps deferred work until runAll, which lets the tests check the state before and after a
    // delayed drop.
    RecordingScheduler scheduler;
    std::vector<std::string> journal;
    std::vector<std::function<void()>> closers;
};

TEST_F(HistoryWindowsTest, OneWindowReadAfterEachCheckAndDroppedOnceClosed)
{
    HistoryWindows windows(maker(), scheduler);
    // Neither a change nor a show request does anything before setBrowsers has given the holder a
    // way to make models.
    windows.historyChanged();
    windows.showHistory();
    EXPECT_EQ(windows.window(), nullptr) << "no model yet";
    EXPECT_TRUE(taken().empty());

    windows.setBrowsers(browsers());
    windows.showHistory();
    EXPECT_EQ(taken(), (std::vector<std::string>{"window 1 made", "window 1 to front"}));
    HistoryWindowFrame* first = windows.window();
    windows.showHistory();
    EXPECT_EQ(windows.window(), first) << "brought to the front, not made again";
    EXPECT_EQ(taken(), std::vector<std::string>{"window 1 to front"});
    windows.historyChanged();
    // A check tells only the open window to read again; no new window is made.
    EXPECT_EQ(taken(), std::vector<std::string>{"window 1 reads"});

    // Closed by the user, from its own messages: dropped from the loop afterwards.
    closers[0]();
    EXPECT_EQ(windows.window(), nullptr);
    EXPECT_TRUE(taken().empty()) << "not inside its own messages";
    windows.historyChanged();
    EXPECT_TRUE(taken().empty()) << "a closed window reads nothing";
    scheduler.runAll();
    EXPECT_EQ(taken(), std::vector<std::string>{"window 1 dropped"});
    // Calling the same closer again after the drop schedules nothing more.
    closers[0]();
    scheduler.runAll();
    EXPECT_TRUE(taken().empty()) << "a window closes once";

    windows.showHistory();
    EXPECT_EQ(taken(), (std::vector<std::string>{"window 2 made", "window 2 to front"}));
    // The first window's stale closer must not touch the second window.
    closers[0]();
    EXPECT_NE(windows.window(), nullptr) << "the first window's closing is not the second's";
}

TEST_F(HistoryWindowsTest, ClosingTheHolderDropsTheWindowAndMakesNoMore)
{
    HistoryWindows windows(maker(), scheduler);
    windows.setBrowsers(browsers());
    windows.showHistory();
    taken();
    // close drops the window at once, without the scheduler, and from then on showHistory makes no
    // window.
    windows.close();
    EXPECT_EQ(taken(), std::vector<std::string>{"window 1 dropped"});
    windows.showHistory();
    EXPECT_EQ(windows.window(), nullptr);
    EXPECT_TRUE(taken().empty());
}

TEST_F(HistoryWindowsTest, AWindowClosedJustBeforeTheHolderWentLeavesTheLaterCallNothing)
{
    {
        HistoryWindows windows(maker(), scheduler);
        windows.setBrowsers(browsers());
        windows.showHistory();
        // A drop is left pending when the holder goes out of scope.
        closers[0]();
    }
    // Destroying the holder drops the window itself; the work still in the scheduler must then do
    // nothing.
    EXPECT_EQ(journal.back(), "window 1 dropped");
    taken();
    scheduler.runAll();
    EXPECT_TRUE(taken().empty());
}

} // namespace
