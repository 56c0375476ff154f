#pragma once
// The history window on Qt ("История баланса..."): the balance's step chart drawn with
// QPainter from the chart model's picture, in device pixels so that it is sharp at any
// scale; the ranges "7 дней" to "Всё"; the date, time and balance under the pointer (a
// hover or a click); the range's totals and the forecast under the chart; "Сохранить в
// CSV...". What it shows comes from history::HistoryBrowser; the window only draws and asks.
//
// One window at a time (HistoryWindows): a second "История баланса..." brings it to the
// front. It reads the history when it opens and after each check while it is open, and is
// deleted with everything it read when it is closed.

#include "controller/MainController.h"
#include "history/HistoryBrowser.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class Dialogs;
class QLabel;
class QPushButton;
class QRadioButton;

namespace gui::qt {

// Asks where to save the CSV file (suggested: a file name); nothing when the user cancelled.
using SavePathChooser = std::function<std::optional<QString>(QWidget* parent, const QString& suggested)>;
// The system's save dialog.
SavePathChooser FileDialogSavePath();

// The chart: the browser's picture of the widget's size in device pixels, and the text of
// the point under the pointer.
class HistoryChartView : public QWidget {
    Q_OBJECT
public:
    HistoryChartView(const history::HistoryBrowser& browser, QWidget* parent = nullptr);

    // The box and font sizes the picture is made for, in device pixels.
    history::ChartFrame frame() const;
    // The picture last drawn (for tests: what the model said to draw).
    const history::ChartPicture& lastPicture() const { return m_picture; }
    // The model changed: the marker goes, the chart is drawn anew.
    void modelChanged();

signals:
    // The text of the point under the pointer; empty outside the plot.
    void pointed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void point(double logicalX);
    QFont chartFont() const;

    const history::HistoryBrowser& m_browser;
    history::ChartPicture m_picture;
    std::optional<history::ChartHit> m_hit;
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the history at once. dialogs: the program's boxes (a CSV that cannot be saved).
    HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, Dialogs& dialogs, SavePathChooser choosePath,
                  QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Reads the history again (a check came).
    void reload();
    // A range, as its button would choose it.
    void choose(history::ChartRange range);
    // "Сохранить в CSV...": asks for the path, writes the range there; a failure in an error box.
    void saveCsv();

    const history::HistoryBrowser& browser() const { return *m_browser; }
    HistoryChartView* chart() const { return m_chart; }
    QLabel* pointerLabel() const { return m_pointer; }
    QLabel* totalsLabel() const { return m_totals; }
    QPushButton* saveButton() const { return m_save; }
    QRadioButton* rangeButton(history::ChartRange range) const { return m_ranges.at(range); }

private:
    void showModel();

    std::unique_ptr<history::HistoryBrowser> m_browser;
    Dialogs& m_dialogs;
    SavePathChooser m_choosePath;
    HistoryChartView* m_chart = nullptr;
    QLabel* m_pointer = nullptr;
    QLabel* m_totals = nullptr;
    QPushButton* m_save = nullptr;
    std::map<history::ChartRange, QRadioButton*> m_ranges;
};

// The front end's one history window: made when it is asked for and there is none, deleted
// when it is closed.
class HistoryWindows : public controller::HistoryWindowOpener {
public:
    using BrowserSource = std::function<std::unique_ptr<history::HistoryBrowser>()>;
    HistoryWindows(Dialogs& dialogs, SavePathChooser choosePath = FileDialogSavePath());
    ~HistoryWindows() override;
    HistoryWindows(const HistoryWindows&) = delete;
    HistoryWindows& operator=(const HistoryWindows&) = delete;

    // Where a new window gets its model (the controller, once it is made).
    void setBrowserSource(BrowserSource source) { m_source = std::move(source); }

    void showHistory() override;
    void historyChanged() override;

    // The open window, or null.
    HistoryWindow* window() const { return m_window.data(); }

private:
    Dialogs& m_dialogs;
    SavePathChooser m_choosePath;
    BrowserSource m_source;
    QPointer<HistoryWindow> m_window;
};

} // namespace gui::qt
