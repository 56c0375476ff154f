#include "gui/qt/MainWindow.h"

#include "controller/ProgramTexts.h"
#include "gui/qt/Pictures.h"
#include "gui/qt/shell/QuietIdle.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>

namespace gui::qt {

using window::Control;

namespace {

// A fixed single border with a caption, always on top of other windows; the caption
// buttons follow the tray (showCaptionButtons).
constexpr Qt::WindowFlags kFrameFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;

} // namespace

MainWindow::MainWindow(const QString& programTitle, TrayWatch& trays, NoticeService& notices, QWidget* parent)
    : QWidget(parent, kFrameFlags),
      m_controls(window::kMainWindow, *this,
                 [this](const window::ControlDescription& control, bool checked) {
                     if (control.command != window::Command::None)
                         m_sequence.command(control.command, checked);
                 }),
      m_pixmapCacheLimit(QPixmapCache::cacheLimit())
{
    setAutoFillBackground(true);
    createMenus();
    createTimers();
    // A child of the window as well, found among its parts by its object names.
    m_tray = std::make_unique<TrayIcon>(programTitle, windowIcon(), *menu(window::Menu::Tray), trays, notices, this);
    connect(m_tray.get(), &TrayIcon::clicked, this, [this] { m_sequence.trayClicked(); });
    connect(m_tray.get(), &TrayIcon::kindChanged, this, [this] { m_sequence.trayChanged(m_tray->present()); });
    m_sequence.trayChanged(m_tray->present());
}

MainWindow::~MainWindow() = default;

void MainWindow::createMenus()
{
    // One action per command, shared by every menu that offers it.
    for (const window::MenuDescription& described : window::kMainWindow.menus) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringOf(described.name));
        for (const window::MenuItem& item : described.items) {
            if (item.separatorBefore)
                menu->addSeparator();
            QAction*& action = m_actions[item.command];
            if (!action) {
                const window::CommandDescription& command = window::describe(item.command);
                action = new QAction(command.picture == window::Picture::None ? QIcon() : PictureIcon(command.picture),
                                     QStringOf(command.caption), this);
                action->setObjectName(QStringOf(command.name) + QStringLiteral("Action"));
                action->setIconVisibleInMenu(true);
                connect(action, &QAction::triggered, this, [this, id = command.id] { m_sequence.command(id); });
            }
            menu->addAction(action);
        }
        m_menus[described.id] = menu;
    }
    // A right click anywhere on the window but in the edit fields (which keep their own
    // edit menu) opens the window's menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menu(window::Menu::Window)->popup(mapToGlobal(pos)); });
}

void MainWindow::createTimers()
{
    m_checkTimer = new QtCheckTimer(
        controller::WindowSequence::kFirstCheckInterval.count(),
        [this] {
            m_sequence.checkDue(controller::CheckCause::Timer);
            EndIdleHelperThreads();
        },
        this);
    m_checkTimer->timer().setObjectName(QStringLiteral("checkTimer"));

    m_dockTimer = new QTimer(this);
    m_dockTimer->setObjectName(QStringLiteral("dockTimer"));
    m_dockTimer->setInterval(int(controller::WindowSequence::kDockDelay.count()));
    m_dockTimer->setSingleShot(true);
    connect(m_dockTimer, &QTimer::timeout, this, [this] { m_sequence.dockTimerFired(); });
}

void MainWindow::attach(controller::MainController& controller)
{
    m_sequence.attach(controller);
}

void MainWindow::detach()
{
    m_sequence.detach();
}

void MainWindow::runMessageLoop()
{
    m_sequence.loopStarted();
}

// ---------------------------------------------------------------------------------------
// The window as the sequence drives it.

controller::WindowState MainWindow::state() const
{
    if (!isVisible())
        return controller::WindowState::Hidden;
    return isMinimized() ? controller::WindowState::Minimised : controller::WindowState::Shown;
}

controller::ScreenSize MainWindow::outerSize() const
{
    const QSize outer = frameGeometry().size();
    return controller::ScreenSize{outer.width(), outer.height()};
}

controller::ScreenArea MainWindow::workArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return controller::ScreenArea{area.x(), area.y(), area.width(), area.height()};
}

controller::ScreenSize MainWindow::screenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize();
    return controller::ScreenSize{size.width(), size.height()};
}

void MainWindow::showFrame()
{
    if (isMinimized())
        showNormal();
    else
        QWidget::show();
    raise();
    activateWindow();
}

void MainWindow::hideFrame()
{
    QWidget::hide();
    if (isMinimized()) {
        // The X window keeps its minimised state, and clearing that state on it would map
        // it again: the next showing makes a fresh one, shown normally.
        destroy();
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
}

void MainWindow::minimiseFrame()
{
    showMinimized();
}

void MainWindow::moveFrame(controller::ScreenPoint topLeft)
{
    move(topLeft.x, topLeft.y);
}

void MainWindow::showTrayIcon(bool shown)
{
    m_tray->show(shown);
}

void MainWindow::showCaptionButtons(bool shown)
{
    // Without a tray the window must be reachable and closable like any other.
    Qt::WindowFlags flags = kFrameFlags;
    if (shown)
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (windowFlags() == flags)
        return;
    const bool visible = isVisible();
    const bool minimised = isMinimized();
    setWindowFlags(flags); // hides a shown window
    if (visible) {
        if (minimised)
            showMinimized();
        else
            QWidget::show();
    }
}

void MainWindow::startCheckTimer()
{
    m_checkTimer->start();
}

void MainWindow::startDockTimer(std::chrono::milliseconds delay)
{
    m_dockTimer->start(int(delay.count()));
}

void MainWindow::stopTimers()
{
    m_checkTimer->timer().stop();
    m_dockTimer->stop();
}

void MainWindow::runSoon(std::function<void()> function)
{
    QTimer::singleShot(0, this, std::move(function));
}

void MainWindow::endMessageLoop()
{
    QWidget::hide();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------
// Events.

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    QPixmapCache::setCacheLimit(m_pixmapCacheLimit);
    if (!m_shownOnce) {
        m_shownOnce = true;
        centreFrameWhenKnown(20);
    }
    // Every showing: the PIN field focused, its whole text selected.
    m_controls.focus(Control::PinEdit);
}

void MainWindow::centreFrameWhenKnown(int attemptsLeft)
{
    // The window manager frames the window a moment after it is mapped; until then the
    // frame equals the client area.
    QTimer::singleShot(10, this, [this, attemptsLeft] {
        if (!isVisible())
            return;
        if (frameGeometry() == geometry()) {
            if (attemptsLeft > 0)
                centreFrameWhenKnown(attemptsLeft - 1);
            return;
        }
        m_sequence.frameKnown();
    });
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Hiding sets off more work right after it: docking shows the tray icon next, which
    // the tray embeds and the program paints, and a release at once would leave all that
    // in memory. What it took goes back once it is over, unless the window is shown again
    // by then.
    QTimer::singleShot(1000, this, [this] {
        if (state() != controller::WindowState::Shown)
            releaseWhileUnseen();
    });
}

void MainWindow::releaseWhileUnseen()
{
    // The style keeps its drawn pieces in Qt's pixmap cache, whose flush timer wakes the
    // program 30 s after the last painting. A hidden window needs none of them: without a
    // cache the program sleeps until its next check. Showing the window brings it back.
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(0);
    TrimWorkingSet();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Minimised to the task bar, the window is as unseen as a hidden one.
    if (isMinimized())
        releaseWhileUnseen();
    else
        QPixmapCache::setCacheLimit(m_pixmapCacheLimit);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_sequence.closeAsked())
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------
// What the controller and the modules read from and show in the window.

void MainWindow::setCaption(const std::u16string& text)
{
    setWindowTitle(ToQString(text));
}

void MainWindow::setTrayHint(const std::u16string& text)
{
    m_tray->setHint(text);
}

void MainWindow::setTrayDimmed(bool dimmed)
{
    m_tray->setDimmed(dimmed);
}

void MainWindow::showNotice(const std::u16string& text, int timeoutMs)
{
    // What showing the notice took (its balloon, the service's call, the check before it)
    // goes back to the system once it is gone, unless the window is being looked at.
    QTimer::singleShot(timeoutMs + 1000, this, [this] {
        if (state() != controller::WindowState::Shown)
            releaseWhileUnseen();
    });
    m_tray->showNotice(DisplayText(text), timeoutMs);
}

void MainWindow::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace gui::qt
