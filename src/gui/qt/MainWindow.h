#pragma once
// The main window on Qt: the controls and menus of the window description
// (window/WindowDescription.h) as widgets and actions (one action per command, shared by
// both menus), the tray icon, the check and dock timers. It draws and talks to Qt; what
// the window does when (start-up, docking, trays that come and go, closing) is the window
// sequence's (controller/WindowSequence.h), and every command is the controller's.
//
// The tray is whatever the desktop offers, followed as it comes and goes: an X11 tray
// (Qt's QSystemTrayIcon, balloons included), a StatusNotifierItem host (the program's own
// item), or none. Notices go to the desktop's notification service where there is one,
// otherwise to the tray's balloon, otherwise to the program's own balloon.

#include "controller/MainController.h"
#include "controller/WindowSequence.h"
#include "controller/WindowViews.h"
#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/TrayWatch.h"
#include "window/WindowDescription.h"

#include <QString>
#include <QIcon>
#include <QWidget>

#include <map>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace gui::qt {

class NoticeBalloon;
class NoticeService;
class StatusNotifierItem;

class MainWindow : public QWidget, private controller::ControlSurface, private controller::WindowFrame {
    Q_OBJECT
public:
    // Creates every control, the menus, the icon for the desktop's tray (hidden, its hint
    // programTitle) and the timers (stopped). trays and notices outlive the window.
    MainWindow(const QString& programTitle, TrayWatch& trays, NoticeService& notices, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Binds the controller and starts both timers: they count from here, their ticks
    // handled once runMessageLoop() has shown the window.
    void attach(controller::MainController& controller);
    // The controller is going: commands and ticks do nothing from now on.
    void detach();
    // Start-up step 5: the window shown centred; the timers' ticks let through.
    void runMessageLoop();

    controller::WindowSequence& sequence() { return m_sequence; }
    // What the controller reads from and shows in the window.
    controller::WindowViews& views() { return m_views; }

    // The controls, actions and menus as the window description names them.
    QWidget* control(window::Control id) const { return m_controls.at(id); }
    template <typename Widget>
    Widget* control(window::Control id) const
    {
        return qobject_cast<Widget*>(control(id));
    }
    QAction* action(window::Command command) const { return m_actions.at(command); }
    QMenu* menu(window::Menu menu) const { return m_menus.at(menu); }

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

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    QWidget* createControl(const window::ControlDescription& described);
    void createMenus();
    void createTimers();
    void createTrayIcon();
    void createStatusItem();
    // The desktop's tray changed: the icons follow, then the sequence.
    void followTray();
    // Centres the outer frame in the primary screen's work area once it is known.
    void centreFrameWhenKnown(int attemptsLeft);
    // Leaves a hidden window's memory and caches to the system.
    void releaseWhileUnseen();
    void showBalloon(const QString& text, int timeoutMs);

    // ControlSurface
    std::u16string text(window::Control id) const override;
    void setText(window::Control id, const std::u16string& text) override;
    bool checked(window::Control id) const override;
    void setChecked(window::Control id, bool checked) override;
    void enable(window::Control id, bool enabled) override;
    void focus(window::Control id) override;
    void setHint(window::Control id, const std::u16string& hint) override;
    void setCaption(const std::u16string& text) override;
    void setTrayHint(const std::u16string& text) override;
    void setTrayDimmed(bool dimmed) override;
    void showNotice(const std::u16string& text, int timeoutMs) override;
    void processEvents() override;

    // WindowFrame
    controller::WindowState state() const override;
    controller::ScreenSize outerSize() const override;
    controller::ScreenArea workArea() const override;
    controller::ScreenSize screenSize() const override;
    void showFrame() override;
    void hideFrame() override;
    void minimiseFrame() override;
    void moveFrame(controller::ScreenPoint topLeft) override;
    void showTrayIcon(bool shown) override;
    void showCaptionButtons(bool shown) override;
    void startCheckTimer() override;
    void startDockTimer(std::chrono::milliseconds delay) override;
    void stopTimers() override;
    void runSoon(std::function<void()> function) override;
    void endMessageLoop() override;

    TrayWatch& m_trays;
    NoticeService& m_notices;
    TrayKind m_trayKind = TrayKind::None;
    bool m_trayIconWanted = false;
    QString m_trayHint;
    QtCheckTimer* m_checkTimer = nullptr;
    controller::WindowSequence m_sequence{*this};
    controller::WindowViews m_views{*this};
    std::map<window::Control, QWidget*> m_controls;
    std::map<window::Command, QAction*> m_actions;
    std::map<window::Menu, QMenu*> m_menus;

    bool m_shownOnce = false;
    int m_pixmapCacheLimit = 0;
};

} // namespace gui::qt
