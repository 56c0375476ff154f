/*
 * Builds the Qt history window around the controller's HistoryWindowViews. The constructor makes
 * the window's controls and forwards their clicks to the views. It creates the views over those
 * controls, with this window as their surface, and attaches the chart. The views call back through
 * that surface to redraw the chart, ask for a save path and show errors. The save path comes from
 * an injected chooser, by default the system save dialog.
 */
#include "gui/qt/HistoryWindow.h"

#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/QuietIdle.h"
#include "platform/Ui.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QPixmapCache>
#include <QTimer>

namespace gui::qt {

using window::Control;

SavePathChooser FileDialogSavePath()
{
    // The dialog opens in the home folder with the suggested name, takes its title from the save
    // button's caption and offers only *.csv; a cancel gives an empty path and so nothing.
    return [](QWidget* parent, const QString& suggested) -> std::optional<QString> {
        const QString path =
            QFileDialog::getSaveFileName(parent, QStringOf(window::describe(Control::HistorySaveButton).caption),
                                         QDir::home().filePath(suggested), QStringLiteral("CSV (*.csv)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
}

HistoryWindow::HistoryWindow(std::unique_ptr<history::HistoryBrowser> browser, Dialogs& dialogs,
                             SavePathChooser choosePath, std::function<void()> closed)
    : QWidget(nullptr, Qt::Window),
      m_dialogs(dialogs),
      m_choosePath(std::move(choosePath)),
      m_closed(std::move(closed)),
      m_controls(window::kHistoryWindow, *this, [this](const window::ControlDescription& control, bool) {
          // The controls exist before the body makes the views, so a click that comes earlier
          // finds m_views null and is dropped.
          if (m_views)
              m_views->clicked(control.id);
      })
{
    // The cast names the private base the views talk back through.
    m_views = std::make_unique<controller::HistoryWindowViews>(std::move(browser), m_controls,
                                                               static_cast<controller::HistorySurface&>(*this));
    chart()->attach(*m_views);
}

HistoryWindow::~HistoryWindow()
{
    // Once it is gone, so is what it took: the heap's free pages and the style's pixmaps go
    // back to the system (the main window draws its own again when shown).
    QTimer::singleShot(0, [] {
        QPixmapCache::clear();
        TrimWorkingSet();
    });
}

controller::HistoryWindows::Maker HistoryWindow::maker(Dialogs& dialogs, SavePathChooser choosePath)
{
    // dialogs is captured by reference and must outlive every window the maker makes; each window
    // gets its own copy of choosePath.
    return [&dialogs, choosePath = std::move(choosePath)](std::unique_ptr<history::HistoryBrowser> browser,
                                                          std::function<void()> closed) {
        return std::make_unique<HistoryWindow>(std::move(browser), dialogs, choosePath, std::move(closed));
    };
}

void HistoryWindow::toFront()
{
    // A minimised window is restored; a hidden or shown one is only shown.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HistoryWindow::reload()
{
    m_views->reload();
}

void HistoryWindow::closeEvent(QCloseEvent* event)
{
    // Closing is never refused; m_closed may be empty, as it is by default.
    event->accept();
    if (m_closed)
        m_closed();
}

void HistoryWindow::redrawChart()
{
    chart()->update();
}

std::optional<std::u16string> HistoryWindow::chooseSavePath(const std::u16string& suggestedName)
{
    const std::optional<QString> path = m_choosePath(this, ToQString(suggestedName));
    if (!path)
        return std::nullopt;
    return FromQString(*path);
}

void HistoryWindow::showError(const std::u16string& text)
{
    m_dialogs.showError(text);
}

} // namespace gui::qt
