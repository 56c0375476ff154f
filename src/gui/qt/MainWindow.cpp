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
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

constexpr int kClientWidth = 462;
constexpr int kClientHeight = 213;
constexpr int kFirstCheckInterval = 5000;
constexpr int kDockDelay = 500;

// Puts a control at its place in its parent, with its name and character height.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height, int fontPixels)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    if (fontPixels > 0)
        widget->setFont(TahomaFont(fontPixels));
    return widget;
}

QAction* makeAction(QObject* parent, const char* name, const QString& caption, Picture picture)
{
    auto* action = new QAction(PictureIcon(picture), caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setIconVisibleInMenu(true);
    return action;
}

QMenu* makeMenu(QWidget* parent, const char* name, const QList<QAction*>& actions)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->addActions(actions);
    return menu;
}

} // namespace

MainWindow::MainWindow(const QString& programTitle, TrayWatch& trays, NoticeService& notices, QWidget* parent)
    : QWidget(parent), m_trays(trays), m_notices(notices), m_trayHint(programTitle)
{
    m_pixmapCacheLimit = QPixmapCache::cacheLimit();
    createControls();
    createMenus();
    createComponents();
    followTray();
    connect(&m_trays, &TrayWatch::kindChanged, this, [this] { followTray(); });
}

MainWindow::~MainWindow()
{
    delete noticeBalloon;
}

void MainWindow::createControls()
{
    setObjectName(QStringLiteral("mainWindow"));
    // A fixed single border with a caption but no caption buttons and no system menu,
    // always on top of other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(TahomaFont(11));
    setAutoFillBackground(true);
    setWindowTitle(ToQString(designCaption()));
    setWindowIcon(ProgramIcon());

    autostartBox = place(new QCheckBox(QStringLiteral("Автозапуск программы"), this), "autostartBox", 8, 5, 192,
                         17, 11);
    autoUpdateBox = place(new QCheckBox(QStringLiteral("Автоматическое обновление программы"), this),
                          "autoUpdateBox", 8, 22, 256, 17, 11);

    hideButton = place(new QPushButton(PictureIcon(Picture::Hide), QStringLiteral("Свернуть"), this), "hideButton",
                       304, 8, 106, 25, 11);
    exitButton = place(new QPushButton(PictureIcon(Picture::Exit), QString(), this), "exitButton", 416, 8, 33, 25,
                       11);
    exitButton->setAccessibleName(QStringLiteral("Выход (Выгрузить)"));
    exitButton->setToolTip(QStringLiteral("Выход (Выгрузить)"));
    for (QPushButton* button : {hideButton, exitButton})
        button->setIconSize(QSize(16, 16));

    accountGroup = place(new QGroupBox(QStringLiteral("Настройки для доступа к личному кабинету Tivanet"), this),
                         "accountGroup", 8, 45, 286, 85, 11);
    loginLabel = place(new QLabel(QStringLiteral("Логин:"), accountGroup), "loginLabel", 15, 30, 38, 14, 12);
    loginEdit = place(new QLineEdit(accountGroup), "loginEdit", 55, 26, 137, 20, 12);
    domainLabel = place(new QLabel(QStringLiteral("@"), accountGroup), "domainLabel", 198, 29, 58, 14, 12);
    passwordLabel = place(new QLabel(QStringLiteral("Пароль:"), accountGroup), "passwordLabel", 8, 52, 45, 14, 12);
    passwordEdit = place(new QLineEdit(accountGroup), "passwordEdit", 55, 49, 136, 20, 12);
    passwordEdit->setEchoMode(QLineEdit::Password); // the style shows "#" for every character
    loginLabel->setBuddy(loginEdit);
    passwordLabel->setBuddy(passwordEdit);

    balanceGroup = place(new QGroupBox(QStringLiteral("Баланс"), this), "balanceGroup", 304, 45, 146, 84, 11);
    balanceLabel = place(new QLabel(QStringLiteral("0"), balanceGroup), "balanceLabel", 16, 30, 11, 25, 21);
    balanceLabel->adjustSize(); // the balance label sizes itself to its text

    pinLabel = place(new QLabel(QStringLiteral("Активация карты"), this), "pinLabel", 32, 138, 97, 14, 12);
    pinEdit = place(new QLineEdit(this), "pinEdit", 135, 136, 137, 22, 13);
    pinEdit->setMaxLength(16);
    activateCardButton = place(new QPushButton(QStringLiteral("Активировать"), this), "activateCardButton", 304,
                               135, 145, 25, 11);

    promisedPaymentLabel = place(new QLabel(QStringLiteral("Обещанный платёж"), this), "promisedPaymentLabel", 17,
                                 165, 114, 14, 12);
    promisedAmountBox = place(new QComboBox(this), "promisedAmountBox", 135, 160, 73, 24, 13);
    promisedAmountBox->setEditable(true);
    promisedAmountBox->addItems({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"),
                                 QStringLiteral("8"), QStringLiteral("10")});
    promisedAmountBox->setCurrentIndex(0);
    promisedAmountBox->setInsertPolicy(QComboBox::NoInsert);
    roublesLabel = place(new QLabel(QStringLiteral("Рублей"), this), "roublesLabel", 214, 165, 41, 14, 12);
    claimPaymentButton = place(new QPushButton(QStringLiteral("Получить"), this), "claimPaymentButton", 304, 166,
                               145, 25, 11);

    statusBar = place(new QStatusBar(this), "statusBar", 0, 194, kClientWidth, 19, 0);
    statusBar->setSizeGripEnabled(false);

    // Labels size themselves to their text from their top-left corner.
    for (QLabel* label : {loginLabel, domainLabel, passwordLabel, pinLabel, promisedPaymentLabel, roublesLabel})
        label->adjustSize();

    // Tab order as designed, parent by parent: the buttons, the login box, the card and
    // payment fields, then the check boxes. Group boxes and labels take no focus.
    QWidget* const order[] = {hideButton, exitButton,   activateCardButton, claimPaymentButton,
                                    loginEdit,  passwordEdit, pinEdit,            promisedAmountBox,
                                    autostartBox, autoUpdateBox};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void MainWindow::createMenus()
{
    showAction = makeAction(this, "showAction", QStringLiteral("Отобразить"), Picture::Show);
    hideAction = makeAction(this, "hideAction", QStringLiteral("Скрыть"), Picture::Hide);
    checkBalanceAction = makeAction(this, "checkBalanceAction", QStringLiteral("Проверить баланс"), Picture::Check);
    openPortalAction = makeAction(this, "openPortalAction", QStringLiteral("Зайти в ЛКСП"), Picture::Portal);
    aboutAction = makeAction(this, "aboutAction", QStringLiteral("О программе"), Picture::About);
    helpAction = makeAction(this, "helpAction", QStringLiteral("Справка"), Picture::Help);
    exitAction = makeAction(this, "exitAction", QStringLiteral("Выход (Выгрузить)"), Picture::Exit);

    trayMenu = makeMenu(this, "trayMenu", {showAction, hideAction, checkBalanceAction, exitAction});
    windowMenu = makeMenu(this, "windowMenu",
                          {hideAction, checkBalanceAction, openPortalAction, aboutAction, helpAction, exitAction});

    // A right click anywhere on the window but in the edit fields (which keep their own
    // edit menu) opens the window's menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { windowMenu->popup(mapToGlobal(pos)); });
}

void MainWindow::createComponents()
{
    m_checkTimer = new QtCheckTimer(kFirstCheckInterval, [this] { onCheckTick(); }, this);
    m_checkTimer->timer().setObjectName(QStringLiteral("checkTimer"));

    dockTimer = new QTimer(this);
    dockTimer->setObjectName(QStringLiteral("dockTimer"));
    dockTimer->setInterval(kDockDelay);
    dockTimer->setSingleShot(true);
    connect(dockTimer, &QTimer::timeout, this, [this] { dockToTray(); });

    // The window's own commands.
    connect(showAction, &QAction::triggered, this, [this] { showWindow(); });
    connect(hideAction, &QAction::triggered, this, [this] { hideWindow(); });
    connect(exitAction, &QAction::triggered, this, [this] { exitProgram(); });
    connect(hideButton, &QPushButton::clicked, this, [this] { hideWindow(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitProgram(); });
}

void MainWindow::createTrayIcon()
{
    // Made only while no StatusNotifierItem host is there: Qt chooses between its own such
    // item and the X11 tray at its first tray icon, and this one must be the X11 one.
    trayIcon = new QSystemTrayIcon(trayPicture(), this); // the program icon, rendered once
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(m_trayHint);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click also brings a Trigger for its first press: it toggles once.
        if (reason == QSystemTrayIcon::Trigger)
            toggleFromTray();
    });
}

void MainWindow::createStatusItem()
{
    statusItem = new StatusNotifierItem(QStringLiteral("Saldomon"), this);
    statusItem->setObjectName(QStringLiteral("statusItem"));
    statusItem->setIcon(trayPicture());
    statusItem->setMenu(trayMenu);
    statusItem->setToolTip(m_trayHint);
    connect(statusItem, &StatusNotifierItem::activated, this, [this] { toggleFromTray(); });
}

void MainWindow::attach(MainController& controller)
{
    m_controller = &controller;
    auto bind = [this](auto* sender, auto signal, void (MainController::*command)()) {
        connect(sender, signal, this, [this, command] {
            if (m_controller)
                (m_controller->*command)();
        });
    };
    bind(checkBalanceAction, &QAction::triggered, &MainController::checkBalanceNow);
    bind(openPortalAction, &QAction::triggered, &MainController::openPortalInBrowser);
    bind(aboutAction, &QAction::triggered, &MainController::showAbout);
    bind(helpAction, &QAction::triggered, &MainController::showHelp);
    bind(activateCardButton, &QPushButton::clicked, &MainController::activateCard);
    bind(claimPaymentButton, &QPushButton::clicked, &MainController::claimPromisedPayment);
    // clicked comes from the user's mouse or keyboard only, never from setChecked.
    connect(autostartBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_controller)
            m_controller->setAutostart(checked);
    });

    // Both timers count from here.
    m_checkTimer->start();
    dockTimer->start();
}

void MainWindow::detach()
{
    m_controller = nullptr;
    m_checkTimer->timer().stop();
    dockTimer->stop();
}

void MainWindow::runMessageLoop()
{
    // Centred in the work area of the primary screen. The outer frame is not known before
    // the window manager has framed the window, so the client area is centred first and
    // the frame straightened once it is known (showEvent).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(centredPosition(screen->availableGeometry(), size()));
    m_loopRunning = true;
    show();
    // A start-up slower than the half second (the secret store can take a while to
    // answer) still shows the window for half a second before it is docked.
    if (m_dockTickHeld)
        dockTimer->start();
    if (m_checkTickHeld)
        QTimer::singleShot(0, this, [this] { onCheckTick(); });
    m_checkTickHeld = m_dockTickHeld = false;
}

QPoint MainWindow::centredPosition(const QRect& area, const QSize& outerSize)
{
    return QPoint(area.x() + (area.width() - outerSize.width()) / 2,
                  area.y() + (area.height() - outerSize.height()) / 2);
}

QPoint MainWindow::dockedPosition(const QRect& screen, const QSize& outerSize)
{
    return QPoint(screen.width() - outerSize.width() - 20, screen.height() - outerSize.height() - 50);
}

// ---------------------------------------------------------------------------------------
// Handlers.

void MainWindow::showWindow()
{
    if (m_dockPending) {
        // Placed again right before the first showing after docking: a late position
        // report of the first showing must not undo the dock.
        m_dockPending = false;
        move(m_dockedPosition);
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::hideWindow()
{
    if (hasTray())
        hide();
    else
        showMinimized();
}

void MainWindow::exitProgram()
{
    m_exitRequested = true;
    close();
    m_exitRequested = false;
}

void MainWindow::toggleFromTray()
{
    if (isVisible() && !isMinimized())
        hideWindow();
    else
        showWindow();
}

void MainWindow::dockToTray()
{
    dockTimer->stop();
    if (!m_loopRunning) {
        m_dockTickHeld = true;
        return;
    }
    m_docked = true;
    if (!m_keepShown) {
        if (hasTray()) {
            const QSize outer = frameGeometry().size();
            hide();
            placeDocked(outer);
        } else {
            showMinimized(); // the task bar holds it; the window stays where it is
        }
    }
    if (m_controller)
        m_controller->showAutostartState();
    showTrayIcons();
}

void MainWindow::placeDocked(const QSize& outerSize)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        m_dockedPosition = dockedPosition(screen->geometry(), outerSize);
        move(m_dockedPosition);
        m_dockPending = true;
    }
}

void MainWindow::bringForward()
{
    if (!m_docked)
        m_keepShown = true;
    if (m_loopRunning)
        showWindow();
}

void MainWindow::followTray()
{
    const TrayKind before = m_trayKind;
    m_trayKind = m_trays.kind();
    if (m_trayKind == TrayKind::XEmbed && !trayIcon)
        createTrayIcon();
    if (m_trayKind == TrayKind::StatusNotifier && !statusItem)
        createStatusItem();
    showTrayIcons();

    const bool trayCame = m_docked && before == TrayKind::None && hasTray();
    const bool trayWent = m_docked && before != TrayKind::None && !hasTray();
    if (trayCame && isVisible() && isMinimized()) {
        // A window waiting in the task bar goes into the tray, as if docked now.
        const QSize outer = frameGeometry().size();
        hide();
        // The X window keeps its minimised state, and clearing that state on it would map
        // it again: the next showing makes a fresh one, shown normally.
        destroy();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        placeDocked(outer);
    }
    updateWindowFlags();
    if (trayWent && !isVisible()) {
        // The tray went, and with it the way to the window: the task bar takes it.
        showMinimized();
    }
}

void MainWindow::showTrayIcons()
{
    if (trayIcon)
        trayIcon->setVisible(m_docked && m_trayKind == TrayKind::XEmbed);
    if (statusItem)
        statusItem->setVisible(m_docked && m_trayKind == TrayKind::StatusNotifier);
}

void MainWindow::updateWindowFlags()
{
    // With a tray: a fixed single border with a caption but no caption buttons and no
    // system menu, always on top of other windows. Without one the window must be
    // reachable and closable like any other: minimise and close buttons.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    if (!hasTray())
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
            show();
    }
}

void MainWindow::onCheckTick()
{
    if (!m_loopRunning) {
        m_checkTickHeld = true; // a tick inside start-up's own waiting runs once the loop starts
        return;
    }
    if (m_controller)
        m_controller->onCheckTick();
    EndIdleHelperThreads();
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
    focusPin();
}

void MainWindow::centreFrameWhenKnown(int attemptsLeft)
{
    // The window manager frames the window a moment after it is mapped; until then the
    // frame equals the client area. Once the frame is known, centre it (a shift of a few
    // pixels), unless start-up placement has already moved the window on.
    QTimer::singleShot(10, this, [this, attemptsLeft] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || !isVisible() || m_docked)
            return;
        if (frameGeometry() == geometry()) {
            if (attemptsLeft > 0)
                centreFrameWhenKnown(attemptsLeft - 1);
            return;
        }
        move(centredPosition(screen->availableGeometry(), frameGeometry().size()));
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
    if (m_closing) {
        event->accept();
        return;
    }
    if (!m_exitRequested && !hasTray()) {
        // Closing the window without a tray (its caption's close button, Alt+F4): the
        // window goes to the task bar and the program keeps running. "Выход (Выгрузить)"
        // ends it.
        event->ignore();
        showMinimized();
        return;
    }
    if (m_controller && !m_controller->close()) {
        event->ignore(); // the settings were not written: the program keeps running
        return;
    }
    m_closing = true;
    event->accept();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------
// What the controller and the modules read from and show in the window.

void MainWindow::setStatus(const std::u16string& text)
{
    statusBar->showMessage(ToQString(text));
}

std::u16string MainWindow::status() const
{
    return FromQString(statusBar->currentMessage());
}

void MainWindow::processEvents()
{
    QCoreApplication::processEvents();
}

std::u16string MainWindow::login() const
{
    return FromQString(loginEdit->text());
}

std::u16string MainWindow::password() const
{
    return FromQString(passwordEdit->text());
}

bool MainWindow::autoUpdateChecked() const
{
    return autoUpdateBox->isChecked();
}

void MainWindow::setBalanceLabel(const std::u16string& text)
{
    balanceLabel->setText(ToQString(text));
    balanceLabel->adjustSize();
}

void MainWindow::setTrayHint(const std::u16string& text)
{
    m_trayHint = DisplayText(text);
    if (trayIcon)
        trayIcon->setToolTip(m_trayHint);
    if (statusItem)
        statusItem->setToolTip(m_trayHint);
}

void MainWindow::setBalanceStale(bool stale)
{
    if (stale == m_balanceStale)
        return;
    m_balanceStale = stale;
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

void MainWindow::setLogin(const std::u16string& text)
{
    loginEdit->setText(ToQString(text));
}

void MainWindow::setPassword(const std::u16string& text)
{
    passwordEdit->setText(ToQString(text));
}

bool MainWindow::autoUpdate() const
{
    return autoUpdateBox->isChecked();
}

void MainWindow::setAutoUpdate(bool checked)
{
    autoUpdateBox->setChecked(checked);
}

std::u16string MainWindow::pinText() const
{
    return FromQString(pinEdit->text());
}

std::u16string MainWindow::amountText() const
{
    return FromQString(promisedAmountBox->currentText());
}

void MainWindow::setButtonEnabled(Button button, bool enabled)
{
    (button == Button::ActivateCard ? activateCardButton : claimPaymentButton)->setEnabled(enabled);
}

void MainWindow::focusPin()
{
    pinEdit->setFocus();
    pinEdit->selectAll();
}

void MainWindow::setCaption(const std::u16string& text)
{
    setWindowTitle(ToQString(text));
}

void MainWindow::setDomainText(const std::u16string& text)
{
    domainLabel->setText(ToQString(text));
    domainLabel->adjustSize();
}

void MainWindow::setAutostartMark(bool checked)
{
    const QSignalBlocker quiet(autostartBox);
    autostartBox->setChecked(checked);
}

void MainWindow::disableSelfUpdate(const std::u16string& hint)
{
    autoUpdateBox->setChecked(false);
    autoUpdateBox->setEnabled(false);
    // A disabled box still shows its tooltip, which is also its accessible description.
    autoUpdateBox->setToolTip(ToQString(hint));
}
