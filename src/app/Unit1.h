#pragma once
// The main window: every control, both popup menus, the tray icon and the two timers, and
// the handlers that the controls bind. The program's logic lives in the modules; the
// window shows what they report and hands them what the user typed.

#include "app/AppDialogs.h"
#include "app/QtCheckTimer.h"
#include "monitor/BalanceMonitor.h"
#include "monitor/Clock.h"
#include "monitor/HttpClient.h"
#include "monitor/RunState.h"
#include "monitor/WindowSeams.h"
#include "portal/AccountOperations.h"
#include "settings/ConnectionSettings.h"
#include "settings/PasswordStore.h"
#include "settings/Settings.h"
#include "update/Updater.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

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

// What the window takes from outside; tests replace parts of it.
struct TForm1Environment {
    QString executablePath;                  // empty: the running executable
    Dialogs* dialogs = nullptr;              // null: message boxes
    PasswordStore* passwordStore = nullptr;  // null: the user's secret store
    const Clock* clock = nullptr;            // null: the system clock
};

class TForm1 : public QWidget,
               public StatusLine,
               public BalanceView,
               public SettingsView,
               public OperationsView {
    Q_OBJECT
public:
    // Creates every control and component and runs FormCreate. The timers start counting
    // here; their ticks are handled once runMessageLoop() has shown the window.
    explicit TForm1(TForm1Environment environment = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Step 4 of start-up.
    void loadSettings();
    // Step 5: shows the window centred in the primary screen's work area and from then on
    // lets the timers' ticks through (a tick that came during start-up runs right after).
    void runMessageLoop();

    // Controls, named as the window's design names them.
    QCheckBox* sCheckBox1 = nullptr;
    QCheckBox* sCheckBox2 = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* sEdit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* sMaskEdit1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* sLabelFX3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* sEdit2 = nullptr;
    QPushButton* sButton1 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* sComboBox1 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* sButton2 = nullptr;
    QStatusBar* sStatusBar1 = nullptr;

    // Components without a place in the window.
    QTimer* Timer1 = nullptr; // the QTimer under checkTimer()
    QTimer* Timer2 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N4 = nullptr;
    QAction* N3 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* MenuItem3 = nullptr;
    QAction* N6 = nullptr;
    QAction* N5 = nullptr;
    QAction* C1 = nullptr;
    QAction* MenuItem4 = nullptr;

    QtCheckTimer& checkTimer() { return *m_timer1; }
    const QString& programTitle() const { return m_title; }
    // Where the window docks: the outer frame 20 pixels from the right and 50 from the
    // bottom edge of the primary screen's full area.
    static QPoint CentredPosition(const QRect& area, const QSize& outerSize);
    static QPoint DockedPosition(const QRect& screen, const QSize& outerSize);

    // Handlers.
    void FormCreate();
    void FormShow();
    // True when the settings were written and the window may close.
    bool FormClose();
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void C1Click();
    void N6Click();
    void sBitBtn1Click();
    void sBitBtn2Click();
    void sButton1Click();
    void sButton2Click();
    void sCheckBox1Click();
    void Timer1Timer();
    void Timer2Timer();
    void TrayIcon1Click();

    // StatusLine
    void setStatus(const QString& text) override;
    QString status() const override;
    void processEvents() override;
    // BalanceView
    QString login() const override;
    QString password() const override;
    bool autoUpdateChecked() const override;
    void setBalanceLabel(const QString& text) override;
    void setTrayHint(const QString& text) override;
    void showBalloon(const QString& text, int timeoutMs) override;
    // SettingsView
    void setLogin(const QString& text) override;
    void setPassword(const QString& text) override;
    bool autoUpdate() const override;
    void setAutoUpdate(bool checked) override;
    // OperationsView
    QString pinText() const override;
    QString amountText() const override;
    void setButtonEnabled(Button button, bool enabled) override;
    void focusPin() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void createComponents();
    void bindHandlers();
    // Shows the window and brings it to the front of the other always-on-top windows.
    void showAndActivate();
    // Centres the outer frame in the primary screen's work area once it is known.
    void centreFrameWhenKnown(int attemptsLeft);
    // Runs a handler; a failure that escapes it goes to the default error display and the
    // program carries on with the next event.
    void guarded(const std::function<void()>& handler);
    // Tells the user once that the password did not reach the secret store.
    void tellPasswordNotSaved();

    QString m_executablePath;
    QString m_title;
    std::unique_ptr<MessageBoxDialogs> m_ownDialogs;
    Dialogs* m_dialogs = nullptr;
    std::unique_ptr<PasswordStore> m_ownStore;
    PasswordStore* m_store = nullptr;
    SystemClock m_systemClock;
    const Clock* m_clock = nullptr;

    RunState m_state;
    ConnectionSettings m_connection;
    QString m_programFolder;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<BalanceMonitor> m_monitor;
    std::unique_ptr<AccountOperations> m_operations;
    std::unique_ptr<Updater> m_updater;
    QtCheckTimer* m_timer1 = nullptr;

    bool m_loopRunning = false;
    bool m_timer1Held = false;
    bool m_timer2Held = false;
    bool m_closing = false;
    bool m_passwordNoticeShown = false;
    bool m_shownOnce = false;
    bool m_dockPending = false;
    int m_pixmapCacheLimit = 0;
    QPoint m_dockedPosition;
};

// The one main window, and the folder of the running executable with its trailing
// separator; both set while the window is created.
extern TForm1* Form1;
extern QString ProgramFolder;
