#pragma once
// The history window on Qt ("История баланса..."): the controls of window::kHistoryWindow
// as the front end makes every window's (Controls.h), the chart among them
// (HistoryChart.h). What it shows and does is the history window's logic
// (controller/HistoryWindowViews.h); that there is one at a time, read again after each
// check and deleted with everything it read once it is closed, is the controller's
// (controller/HistoryWindows.h). The window only makes, shows and closes itself.

#include "controller/HistoryWindowViews.h"
#include "controller/HistoryWindows.h"
#include "gui/qt/Controls.h"
#include "gui/qt/HistoryChart.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Dialogs;

namespace gui::qt {

// Asks where to save the CSV file (suggested: a file name); nothing when the user cancelled.
using SavePathChooser = std::function<std::optional<QString>(QWidget* parent, const QString& suggested)>;
// The system's save dialog.
SavePathChooser FileDialogSavePath();

class HistoryWindow : public QWidget, public controller::HistoryWindowFrame, private controller::HistorySurface {
    Q_OBJECT
public:
    // Reads the history at once. dialogs: the program's boxes (a CSV that cannot be saved);
    // closed: runs when the user has closed the window.
    HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, Dialogs& dialogs, SavePathChooser choosePath,
                  std::function<void()> closed = {});
    ~HistoryWindow() override;

    // The holder's way of making this front end's window.
    static controller::HistoryWindows::Maker maker(Dialogs& dialogs, SavePathChooser choosePath);

    // HistoryWindowFrame
    void toFront() override;
    void reload() override;

    const history::HistoryBrowser& browser() const { return m_views->browser(); }
    // The controls as the window description names them.
    QWidget* control(window::Control id) const { return m_controls.at(id); }
    template <typename Widget>
    Widget* control(window::Control id) const
    {
        return m_controls.at<Widget>(id);
    }
    HistoryChart* chart() const { return control<HistoryChart>(window::Control::HistoryChart); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // HistorySurface
    void redrawChart() override;
    std::optional<std::u16string> chooseSavePath(const std::u16string& suggestedName) override;
    void showError(const std::u16string& text) override;

    Dialogs& m_dialogs;
    SavePathChooser m_choosePath;
    std::function<void()> m_closed;
    Controls m_controls;
    std::unique_ptr<controller::HistoryWindowViews> m_views;
};

} // namespace gui::qt
