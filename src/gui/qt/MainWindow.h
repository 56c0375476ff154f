#pragma once
// The main window on Qt: the controls of window::kMainWindow as the front end makes every
// window's (Controls.h), the description's menus as actions (one per command, shared by
// both menus), the icon in the desktop's tray (TrayIcon.h), the check and dock timers. It
// draws and talks to Qt; what the window does when (start-up, docking, trays that come and
// go, closing) is the window sequence's (controller/WindowSequence.h), and every command
// is the controller's.

#include "controller/MainController.h"
#include "controller/WindowSequence.h"
#include "controller/WindowViews.h"
#include "gui/qt/Controls.h"
#include "gui/qt/TrayIcon.h"
#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/TrayWatch.h"
#include "window/WindowDescription.h"

#include <QString>
#include <QWidget>

#include <map>
#include <memory>

class QAction;
class QMenu;
class QTimer;

namespace gui::qt {

class NoticeService;

class MainWindow : public QWidget, private controller::WindowSurface, private controller::WindowFrame {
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

    // The check timer, which the controller is given.
    QtCheckTimer& checkTimer() { return *m_checkTimer; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QMenu* menu(window::Menu menu) const { return m_menus.at(menu); }
    void createMenus();
    void createTimers();
    // Centres the outer frame in the primary screen's work area once it is known.
    void centreFrameWhenKnown(int attemptsLeft);
    // Leaves a hidden window's memory and caches to the system.
    void releaseWhileUnseen();

    // WindowSurface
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

    controller::WindowSequence m_sequence{*this};
    Controls m_controls;
    controller::WindowViews m_views{m_controls, *this};
    std::map<window::Command, QAction*> m_actions;
    std::map<window::Menu, QMenu*> m_menus;
    std::unique_ptr<TrayIcon> m_tray;
    QtCheckTimer* m_checkTimer = nullptr;
    QTimer* m_dockTimer = nullptr;

    bool m_shownOnce = false;
    int m_pixmapCacheLimit = 0;
};

} // namespace gui::qt
