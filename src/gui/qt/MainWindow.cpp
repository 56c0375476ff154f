#include "gui/qt/MainWindow.h"

#include "controller/ProgramTexts.h"
#include "gui/qt/NoticeBalloon.h"
#include "gui/qt/Pictures.h"
#include "gui/qt/shell/DesktopNotifications.h"
#include "gui/qt/shell/QuietIdle.h"
#include "gui/qt/shell/StatusNotifierItem.h"
#include "gui/qt/Theme.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

namespace gui::qt {

using window::Control;

namespace {

// The description's texts and names.
QString QStringOf(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString QStringOf(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
}

} // namespace

MainWindow::MainWindow(const QString& programTitle, TrayWatch& trays, NoticeService& notices, QWidget* parent)
    : QWidget(parent), m_trays(trays), m_notices(notices), m_trayHint(programTitle)
{
    m_pixmapCacheLimit = QPixmapCache::cacheLimit();
    createControls();
    createMenus();
    createTimers();
    followTray();
    connect(&m_trays, &TrayWatch::kindChanged, this, [this] { followTray(); });
}

MainWindow::~MainWindow()
{
    delete noticeBalloon;
}

void MainWindow::createControls()
{
    const window::WindowDescription& design = window::kMainWindow;
    setObjectName(QStringOf(design.name));
    // A fixed single border with a caption, always on top of other windows; the caption
    // buttons follow the tray (showCaptionButtons).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(design.client.width, design.client.height);
    setFont(TahomaFont(design.fontPixels));
    setAutoFillBackground(true);
    setWindowTitle(ToQString(controller::designCaption()));
    setWindowIcon(ProgramIcon());

    for (const window::ControlDescription& described : design.controls)
        m_controls[described.id] = createControl(described);
    for (const window::ControlDescription& described : design.controls)
        if (described.labelFor != Control::None)
            control<QLabel>(described.id)->setBuddy(control(described.labelFor));
    // Group boxes and labels take no focus; the rest in the designed order.
    const auto order = window::tabOrder(design);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(control(order[i - 1]->id), control(order[i]->id));
}

QWidget* MainWindow::createControl(const window::ControlDescription& described)
{
    QWidget* parent = described.parent == Control::None ? this : control(described.parent);
    const QString caption = QStringOf(described.caption);
    QWidget* widget = nullptr;
    switch (described.kind) {
    case window::Kind::CheckBox:
        widget = new QCheckBox(caption, parent);
        break;
    case window::Kind::Button: {
        auto* button = new QPushButton(described.pictureOnly ? QString() : caption, parent);
        if (described.picture != window::Picture::None) {
            button->setIcon(PictureIcon(described.picture));
            button->setIconSize(PictureSize(described.picture));
        }
        if (described.pictureOnly) {
            // Named for assistive technology and the tooltip by what it does.
            button->setAccessibleName(caption);
            button->setToolTip(caption);
        }
        widget = button;
        break;
    }
    case window::Kind::RadioButton:
        widget = new QRadioButton(caption, parent);
        break;
    case window::Kind::Chart:
        widget = new QWidget(parent); // drawn by the history window that holds it
        break;
    case window::Kind::GroupBox:
        widget = new QGroupBox(caption, parent);
        break;
    case window::Kind::Label:
        widget = new QLabel(caption, parent);
        break;
    case window::Kind::Edit:
    case window::Kind::PasswordEdit: {
        auto* edit = new QLineEdit(caption, parent);
        if (described.maxLength > 0)
            edit->setMaxLength(described.maxLength);
        if (described.kind == window::Kind::PasswordEdit)
            edit->setEchoMode(QLineEdit::Password); // the style shows the password character
        widget = edit;
        break;
    }
    case window::Kind::ComboBox: {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        for (const std::u16string_view item : described.items)
            box->addItem(QStringOf(item));
        box->setCurrentIndex(0);
        box->setInsertPolicy(QComboBox::NoInsert);
        widget = box;
        break;
    }
    case window::Kind::StatusBar: {
        auto* bar = new QStatusBar(parent);
        bar->setSizeGripEnabled(false);
        widget = bar;
        break;
    }
    }
    widget->setObjectName(QStringOf(described.name));
    const window::Rect& place = described.place;
    widget->setGeometry(place.left, place.top, place.width, place.height);
    if (described.fontPixels > 0)
        widget->setFont(TahomaFont(described.fontPixels));
    if (described.sizesToText)
        widget->adjustSize(); // from its top-left corner
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && described.command != window::Command::None) {
        // clicked comes from the user's mouse or keyboard only, never from setChecked.
        connect(button, &QAbstractButton::clicked, this,
                [this, command = described.command](bool checked) { m_sequence.command(command, checked); });
    }
    return widget;
}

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

    dockTimer = new QTimer(this);
    dockTimer->setObjectName(QStringLiteral("dockTimer"));
    dockTimer->setInterval(int(controller::WindowSequence::kDockDelay.count()));
    dockTimer->setSingleShot(true);
    connect(dockTimer, &QTimer::timeout, this, [this] { m_sequence.dockTimerFired(); });
}

void MainWindow::createTrayIcon()
{
    // Made only while no StatusNotifierItem host is there: Qt chooses between its own such
    // item and the X11 tray at its first tray icon, and this one must be the X11 one.
    trayIcon = new QSystemTrayIcon(trayPicture(), this); // the program icon, rendered once
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setContextMenu(menu(window::Menu::Tray));
    trayIcon->setToolTip(m_trayHint);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click also brings a Trigger for its first press: it toggles once.
        if (reason == QSystemTrayIcon::Trigger)
            m_sequence.trayClicked();
    });
}

void MainWindow::createStatusItem()
{
    statusItem = new StatusNotifierItem(QStringLiteral("Saldomon"), this);
    statusItem->setObjectName(QStringLiteral("statusItem"));
    statusItem->setIcon(trayPicture());
    statusItem->setMenu(menu(window::Menu::Tray));
    statusItem->setToolTip(m_trayHint);
    connect(statusItem, &StatusNotifierItem::activated, this, [this] { m_sequence.trayClicked(); });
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

void MainWindow::followTray()
{
    m_trayKind = m_trays.kind();
    if (m_trayKind == TrayKind::XEmbed && !trayIcon)
        createTrayIcon();
    if (m_trayKind == TrayKind::StatusNotifier && !statusItem)
        createStatusItem();
    m_sequence.trayChanged(hasTray());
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
    if (trayIcon)
        trayIcon->setVisible(shown && m_trayKind == TrayKind::XEmbed);
    if (statusItem)
        statusItem->setVisible(shown && m_trayKind == TrayKind::StatusNotifier);
}

void MainWindow::showCaptionButtons(bool shown)
{
    // Without a tray the window must be reachable and closable like any other.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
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
    dockTimer->start(int(delay.count()));
}

void MainWindow::stopTimers()
{
    m_checkTimer->timer().stop();
    dockTimer->stop();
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
    focus(Control::PinEdit);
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
    releaseWhileUnseen();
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

std::u16string MainWindow::text(Control id) const
{
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return FromQString(edit->text());
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return FromQString(box->currentText());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return FromQString(label->text());
    if (auto* bar = qobject_cast<QStatusBar*>(widget))
        return FromQString(bar->currentMessage());
    return {};
}

void MainWindow::setText(Control id, const std::u16string& text)
{
    QWidget* widget = control(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(text));
        if (window::describe(id).sizesToText)
            label->adjustSize();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(ToQString(text));
    } else if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
        bar->showMessage(ToQString(text));
    }
}

bool MainWindow::checked(Control id) const
{
    return control<QCheckBox>(id)->isChecked();
}

void MainWindow::setChecked(Control id, bool checked)
{
    auto* box = control<QCheckBox>(id);
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void MainWindow::enable(Control id, bool enabled)
{
    control(id)->setEnabled(enabled);
}

void MainWindow::setHint(Control id, const std::u16string& hint)
{
    // A disabled control still shows its tooltip, which is also its accessible description.
    control(id)->setToolTip(ToQString(hint));
}

void MainWindow::focus(Control id)
{
    QWidget* widget = control(id);
    widget->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
}

void MainWindow::setCaption(const std::u16string& text)
{
    setWindowTitle(ToQString(text));
}

void MainWindow::setTrayHint(const std::u16string& text)
{
    m_trayHint = DisplayText(text);
    if (trayIcon)
        trayIcon->setToolTip(m_trayHint);
    if (statusItem)
        statusItem->setToolTip(m_trayHint);
}

void MainWindow::setTrayDimmed(bool dimmed)
{
    if (dimmed == m_balanceStale)
        return;
    m_balanceStale = dimmed;
    if (trayIcon)
        trayIcon->setIcon(trayPicture());
    if (statusItem)
        statusItem->setIcon(trayPicture());
}

QIcon MainWindow::trayPicture() const
{
    if (!m_balanceStale)
        return windowIcon();
    // The style's disabled look: greyed and faded.
    QIcon dimmed;
    for (const int side : {16, 22, 24, 32, 48, 64})
        dimmed.addPixmap(windowIcon().pixmap(QSize(side, side), QIcon::Disabled));
    return dimmed;
}

void MainWindow::showNotice(const std::u16string& text, int timeoutMs)
{
    const QString shown = DisplayText(text);
    // What showing the notice took (its balloon, the service's call, the check before it)
    // goes back to the system once it is gone, unless the window is being looked at.
    QTimer::singleShot(timeoutMs + 1000, this, [this] {
        if (state() != controller::WindowState::Shown)
            releaseWhileUnseen();
    });
    if (m_notices.available()) {
        // A service that refuses it leaves the notice to the balloon.
        m_notices.notify(shown, timeoutMs, this, [this, shown, timeoutMs] { showBalloon(shown, timeoutMs); });
        return;
    }
    showBalloon(shown, timeoutMs);
}

void MainWindow::showBalloon(const QString& text, int timeoutMs)
{
    // An X11 tray shows Qt's balloon at the icon; elsewhere the program draws its own.
    if (trayIcon && trayIcon->isVisible()) {
        trayIcon->showMessage(QString(), text, QSystemTrayIcon::NoIcon, timeoutMs);
        return;
    }
    if (!noticeBalloon)
        noticeBalloon = new NoticeBalloon(windowIcon()); // a window of its own, deleted with this one
    noticeBalloon->showNotice(text, timeoutMs);
}

void MainWindow::processEvents()
{
    QCoreApplication::processEvents();
}

} // namespace gui::qt
