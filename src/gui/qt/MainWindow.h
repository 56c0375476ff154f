#pragma once
// The main window on Qt: every control, both popup menus sharing one action per command,
// the tray icon, the check and dock timers, docking and placement. It shows what the
// controller and the modules report and hands the controller what the user does; every
// decision is the controller's.
//
// The tray is whatever the desktop offers, followed as it comes and goes: an X11 tray
// (Qt's QSystemTrayIcon, balloons included), a StatusNotifierItem host (the program's own
// item), or none. Without a tray the window never hides into nothing: docking minimises
// it to the task bar, its caption gets minimise and close buttons and closing it only
// minimises it again; "Выход (Выгрузить)" ends the program. Notices go to the desktop's
// notification service where there is one, otherwise to the tray's balloon, otherwise to
// the program's own balloon.

#include "controller/MainController.h"
#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/TrayWatch.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QIcon>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class NoticeBalloon;
class NoticeService;
class StatusNotifierItem;

class MainWindow : public QWidget,
                   public StatusLine,
                   public BalanceView,
                   public SettingsView,
                   public OperationsView,
                   public MainView {
    Q_OBJECT
public:
    // Creates every control, the menus, the icon for the desktop's tray (hidden, its hint
    // programTitle) and the timers (stopped). trays and notices outlive the window.
    MainWindow(const QString& programTitle, TrayWatch& trays, NoticeService& notices, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Binds the controls, actions and timers to the controller and starts both timers:
    // they count from here, their ticks handled once runMessageLoop() has shown the window.
    void attach(MainController& controller);
    // The controller is going: commands and ticks do nothing from now on.
    void detach();
    // Start-up step 5: shows the window centred in the primary screen's work area and from
    // then on lets the timers' ticks through (a tick that came during start-up runs right
    // after).
    void runMessageLoop();

    // Controls.
    QCheckBox* autostartBox = nullptr;
    QCheckBox* autoUpdateBox = nullptr;
    QPushButton* hideButton = nullptr;
    QPushButton* exitButton = nullptr;
    QGroupBox* accountGroup = nullptr;
    QLabel* loginLabel = nullptr;
    QLineEdit* loginEdit = nullptr;
    QLabel* domainLabel = nullptr;
    QLabel* passwordLabel = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QGroupBox* balanceGroup = nullptr;
    QLabel* balanceLabel = nullptr;
    QLabel* pinLabel = nullptr;
    QLineEdit* pinEdit = nullptr;
    QPushButton* activateCardButton = nullptr;
    QLabel* promisedPaymentLabel = nullptr;
    QComboBox* promisedAmountBox = nullptr;
    QLabel* roublesLabel = nullptr;
    QPushButton* claimPaymentButton = nullptr;
    QStatusBar* statusBar = nullptr;

    // One action per command, shared by both menus.
    QAction* showAction = nullptr;
    QAction* hideAction = nullptr;
    QAction* checkBalanceAction = nullptr;
    QAction* openPortalAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* helpAction = nullptr;
    QAction* exitAction = nullptr;
    QMenu* trayMenu = nullptr;   // the tray icon's menu
    QMenu* windowMenu = nullptr; // the window's context menu

    // The icon in an X11 tray and the item for a StatusNotifierItem host, each made when
    // its kind of tray first shows up; only the current kind's is shown, once docked.
    QSystemTrayIcon* trayIcon = nullptr;
    StatusNotifierItem* statusItem = nullptr;
    // The tray's picture: the program icon, dimmed while the shown balance is stale.
    QIcon trayPicture() const;
    bool m_balanceStale = false;
    // The program's own balloon, made at the first notice that needs it.
    NoticeBalloon* noticeBalloon = nullptr;
    QTimer* dockTimer = nullptr; // start-up placement, once, 500 ms after creation

    // The tray the window works with now (None: the task bar).
    TrayKind trayKind() const { return m_trayKind; }
    bool hasTray() const { return m_trayKind != TrayKind::None; }
    // The tray hint as shown (the tray icon's tooltip).
    const QString& trayHint() const { return m_trayHint; }
    QtCheckTimer& checkTimer() { return *m_checkTimer; }

    // Where the window stands: its outer frame centred in the primary screen's work area
    // at start, then docked 20 pixels from the right and 50 from the bottom edge of the
    // primary screen's full area.
    static QPoint centredPosition(const QRect& area, const QSize& outerSize);
    static QPoint dockedPosition(const QRect& screen, const QSize& outerSize);

    // Handlers of the window's own commands.
    // Shows the window (from hidden or minimised) and brings it to the front of the other
    // always-on-top windows.
    void showWindow();
    // Hides the window into the tray; without a tray it minimises it to the task bar.
    void hideWindow();
    // Closes the window: the program ends once the controller has written the settings.
    void exitProgram();
    // A left click on the tray icon: hides a shown window, shows a hidden or minimised one.
    void toggleFromTray();
    // The dock timer's tick: hides the window and docks it (without a tray: minimises it),
    // the autostart mark, the tray icon.
    void dockToTray();
    // A second start of the program asked for the window: shown and to the front, and a
    // start-up placement still to come leaves it shown.
    void bringForward();
    // The desktop's tray changed: the icon, the caption buttons and the window follow.
    void followTray();
    // The check timer's tick.
    void onCheckTick();

    // StatusLine
    void setStatus(const std::u16string& text) override;
    std::u16string status() const override;
    void processEvents() override;
    // BalanceView and SettingsView
    std::u16string login() const override;
    std::u16string password() const override;
    bool autoUpdateChecked() const override;
    void setBalanceLabel(const std::u16string& text) override;
    void setTrayHint(const std::u16string& text) override;
    void setBalanceStale(bool stale) override;
    void showNotice(const std::u16string& text, int timeoutMs) override;
    void setLogin(const std::u16string& text) override;
    void setPassword(const std::u16string& text) override;
    bool autoUpdate() const override;
    void setAutoUpdate(bool checked) override;
    // OperationsView
    std::u16string pinText() const override;
    std::u16string amountText() const override;
    void setButtonEnabled(Button button, bool enabled) override;
    void focusPin() override;
    // MainView
    void setCaption(const std::u16string& text) override;
    void setDomainText(const std::u16string& text) override;
    void setAutostartMark(bool checked) override;
    void disableSelfUpdate(const std::u16string& hint) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    void createMenus();
    void createComponents();
    // Centres the outer frame in the primary screen's work area once it is known.
    void centreFrameWhenKnown(int attemptsLeft);
    void createTrayIcon();
    void createStatusItem();
    // Only the current tray's icon is shown, and only once docked.
    void showTrayIcons();
    // Caption buttons: none with a tray, minimise and close without one.
    void updateWindowFlags();
    // Hidden at the docked place, shown there at the next showing.
    void placeDocked(const QSize& outerSize);
    // Leaves a hidden window's memory and caches to the system.
    void releaseWhileUnseen();
    void showBalloon(const QString& text, int timeoutMs);

    TrayWatch& m_trays;
    NoticeService& m_notices;
    TrayKind m_trayKind = TrayKind::None;
    QString m_trayHint;
    MainController* m_controller = nullptr;
    QtCheckTimer* m_checkTimer = nullptr;

    bool m_loopRunning = false;
    bool m_checkTickHeld = false;
    bool m_dockTickHeld = false;
    bool m_closing = false;
    bool m_shownOnce = false;
    bool m_dockPending = false;
    bool m_docked = false;
    bool m_keepShown = false;
    bool m_exitRequested = false;
    int m_pixmapCacheLimit = 0;
    QPoint m_dockedPosition;
};
