#include "app/Unit1.h"

#include "app/Pictures.h"
#include "app/ProgramTexts.h"
#include "app/QuietIdle.h"
#include "app/Theme.h"
#include "portal/HandoffPage.h"
#include "settings/AutostartChoice.h"
#include "settings/PasswordCodec.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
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

#include <exception>

TForm1* Form1 = nullptr;
QString ProgramFolder;

namespace {

constexpr int ClientWidth = 462;
constexpr int ClientHeight = 213;
constexpr int Timer1StartInterval = 5000;
constexpr int Timer2Interval = 500;

const QString PasswordNotSavedText = QStringLiteral(
    "Пароль не сохранён: хранилище паролей недоступно. При следующем запуске его нужно будет ввести снова.");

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

QAction* menuItem(QMenu* menu, const char* name, const QString& caption, Picture picture)
{
    QAction* action = menu->addAction(PictureIcon(picture), caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setIconVisibleInMenu(true);
    return action;
}

} // namespace

TForm1::TForm1(TForm1Environment environment, QWidget* parent)
    : QWidget(parent)
{
    m_executablePath = environment.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                            : environment.executablePath;
    m_title = ProgramTitle(QFileInfo(m_executablePath).fileName());
    if (environment.dialogs) {
        m_dialogs = environment.dialogs;
    } else {
        m_ownDialogs = std::make_unique<MessageBoxDialogs>(m_title, this);
        m_dialogs = m_ownDialogs.get();
    }
    if (environment.passwordStore) {
        m_store = environment.passwordStore;
    } else {
        m_ownStore = std::make_unique<KeychainPasswordStore>();
        m_store = m_ownStore.get();
    }
    m_clock = environment.clock ? environment.clock : &m_systemClock;

    m_pixmapCacheLimit = QPixmapCache::cacheLimit();
    createControls();
    createMenus();
    createComponents();
    FormCreate();

    // Everything that needs ProgramFolder: where to connect, and the logic objects.
    m_connection = ConnectionSettings::load(SettingsFilePath(m_programFolder));
    Label2->setText(QStringLiteral("@") + m_connection.accountDomain);
    Label2->adjustSize();
    m_http = std::make_unique<HttpClient>();
    m_http->setTrustedCertificates(m_connection.trustedCertsPath);
    m_monitor = std::make_unique<BalanceMonitor>(*m_http, m_state, *this, *this, *m_clock,
                                                 m_programFolder, m_connection.portalBase);
    m_operations = std::make_unique<AccountOperations>(*m_http, *m_monitor, *this, *this, *m_dialogs,
                                                       *m_timer1, *m_clock, m_connection.portalBase);
    m_updater = std::make_unique<Updater>(
        *m_http, m_state, *this,
        UpdaterConfig{m_programFolder, m_executablePath, m_connection.updateBase,
                      m_connection.publisherCertPath});

    bindHandlers();

    // Both timers count from the window's creation.
    m_timer1->start();
    Timer2->start();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    // A fixed single border with a caption but no caption buttons and no system menu,
    // always on top of other windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(TahomaFont(11));
    setAutoFillBackground(true);
    setWindowTitle(DesignCaption());
    setWindowIcon(ProgramIcon());

    sCheckBox1 = place(new QCheckBox(QStringLiteral("Автозапуск программы"), this), "sCheckBox1", 8, 5, 192, 17, 11);
    sCheckBox2 = place(new QCheckBox(QStringLiteral("Автоматическое обновление программы"), this), "sCheckBox2",
                       8, 22, 256, 17, 11);

    sBitBtn1 = place(new QPushButton(PictureIcon(Picture::Hide), QStringLiteral("Свернуть"), this), "sBitBtn1",
                     304, 8, 106, 25, 11);
    sBitBtn2 = place(new QPushButton(PictureIcon(Picture::Exit), QString(), this), "sBitBtn2", 416, 8, 33, 25, 11);
    sBitBtn2->setAccessibleName(QStringLiteral("Выход (Выгрузить)"));
    sBitBtn2->setToolTip(QStringLiteral("Выход (Выгрузить)"));
    for (QPushButton* button : {sBitBtn1, sBitBtn2})
        button->setIconSize(QSize(16, 16));

    GroupBox1 = place(new QGroupBox(QStringLiteral("Настройки для доступа к личному кабинету Tivanet"), this),
                      "GroupBox1", 8, 45, 286, 85, 11);
    Label1 = place(new QLabel(QStringLiteral("Логин:"), GroupBox1), "Label1", 15, 30, 38, 14, 12);
    sEdit1 = place(new QLineEdit(GroupBox1), "sEdit1", 55, 26, 137, 20, 12);
    Label2 = place(new QLabel(QStringLiteral("@"), GroupBox1), "Label2", 198, 29, 58, 14, 12);
    Label3 = place(new QLabel(QStringLiteral("Пароль:"), GroupBox1), "Label3", 8, 52, 45, 14, 12);
    sMaskEdit1 = place(new QLineEdit(GroupBox1), "sMaskEdit1", 55, 49, 136, 20, 12);
    sMaskEdit1->setEchoMode(QLineEdit::Password); // the style shows "#" for every character
    Label1->setBuddy(sEdit1);
    Label3->setBuddy(sMaskEdit1);

    GroupBox2 = place(new QGroupBox(QStringLiteral("Баланс"), this), "GroupBox2", 304, 45, 146, 84, 11);
    sLabelFX3 = place(new QLabel(QStringLiteral("0"), GroupBox2), "sLabelFX3", 16, 30, 11, 25, 21);
    sLabelFX3->adjustSize(); // the balance label sizes itself to its text

    Label4 = place(new QLabel(QStringLiteral("Активация карты"), this), "Label4", 32, 138, 97, 14, 12);
    sEdit2 = place(new QLineEdit(this), "sEdit2", 135, 136, 137, 22, 13);
    sEdit2->setMaxLength(16);
    sButton1 = place(new QPushButton(QStringLiteral("Активировать"), this), "sButton1", 304, 135, 145, 25, 11);

    Label5 = place(new QLabel(QStringLiteral("Обещанный платёж"), this), "Label5", 17, 165, 114, 14, 12);
    sComboBox1 = place(new QComboBox(this), "sComboBox1", 135, 160, 73, 24, 13);
    sComboBox1->setEditable(true);
    sComboBox1->addItems({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8"),
                          QStringLiteral("10")});
    sComboBox1->setCurrentIndex(0);
    sComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Label6 = place(new QLabel(QStringLiteral("Рублей"), this), "Label6", 214, 165, 41, 14, 12);
    sButton2 = place(new QPushButton(QStringLiteral("Получить"), this), "sButton2", 304, 166, 145, 25, 11);

    sStatusBar1 = place(new QStatusBar(this), "sStatusBar1", 0, 194, ClientWidth, 19, 0);
    sStatusBar1->setSizeGripEnabled(false);

    // Labels size themselves to their text from their top-left corner.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6})
        label->adjustSize();

    // Tab order as designed, parent by parent: the buttons, the login box, the card and
    // payment fields, then the check boxes. Group boxes and labels take no focus.
    QWidget::setTabOrder(sBitBtn1, sBitBtn2);
    QWidget::setTabOrder(sBitBtn2, sButton1);
    QWidget::setTabOrder(sButton1, sButton2);
    QWidget::setTabOrder(sButton2, sEdit1);
    QWidget::setTabOrder(sEdit1, sMaskEdit1);
    QWidget::setTabOrder(sMaskEdit1, sEdit2);
    QWidget::setTabOrder(sEdit2, sComboBox1);
    QWidget::setTabOrder(sComboBox1, sCheckBox1);
    QWidget::setTabOrder(sCheckBox1, sCheckBox2);
}

void TForm1::createMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = menuItem(PopupMenu1, "N1", QStringLiteral("Отобразить"), Picture::Show);
    N2 = menuItem(PopupMenu1, "N2", QStringLiteral("Скрыть"), Picture::Hide);
    N4 = menuItem(PopupMenu1, "N4", QStringLiteral("Проверить баланс"), Picture::Check);
    N3 = menuItem(PopupMenu1, "N3", QStringLiteral("Выход (Выгрузить)"), Picture::Exit);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem2 = menuItem(PopupMenu2, "MenuItem2", QStringLiteral("Скрыть"), Picture::Hide);
    MenuItem3 = menuItem(PopupMenu2, "MenuItem3", QStringLiteral("Проверить баланс"), Picture::Check);
    N6 = menuItem(PopupMenu2, "N6", QStringLiteral("Зайти в ЛКСП"), Picture::Portal);
    N5 = menuItem(PopupMenu2, "N5", QStringLiteral("О программе"), Picture::About);
    C1 = menuItem(PopupMenu2, "C1", QStringLiteral("Справка"), Picture::Help);
    MenuItem4 = menuItem(PopupMenu2, "MenuItem4", QStringLiteral("Выход (Выгрузить)"), Picture::Exit);

    // A right click anywhere on the window but in the edit fields (which keep their own
    // edit menu) opens the window's menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu2->popup(mapToGlobal(pos)); });
}

void TForm1::createComponents()
{
    m_timer1 = new QtCheckTimer(Timer1StartInterval, [this] { Timer1Timer(); }, this);
    Timer1 = &m_timer1->timer();
    Timer1->setObjectName(QStringLiteral("Timer1"));

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(Timer2Interval);
    Timer2->setSingleShot(true);

    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this); // the program icon, rendered once
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(m_title);
    TrayIcon1->setContextMenu(PopupMenu1);
}

void TForm1::bindHandlers()
{
    auto bind = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind(N1, &TForm1::N1Click);
    bind(N2, &TForm1::N2Click);
    bind(MenuItem2, &TForm1::N2Click);
    bind(N3, &TForm1::N3Click);
    bind(MenuItem4, &TForm1::N3Click);
    bind(N4, &TForm1::N4Click);
    bind(MenuItem3, &TForm1::N4Click);
    bind(N5, &TForm1::N5Click);
    bind(C1, &TForm1::C1Click);
    bind(N6, &TForm1::N6Click);

    connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(sButton2, &QPushButton::clicked, this, [this] { sButton2Click(); });
    // clicked comes from the user's mouse or keyboard only, never from setChecked.
    connect(sCheckBox1, &QCheckBox::clicked, this, [this] { sCheckBox1Click(); });

    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click also brings a Trigger for its first press: it toggles once.
        if (reason == QSystemTrayIcon::Trigger)
            TrayIcon1Click();
    });
}

void TForm1::loadSettings()
{
    LoadSettings(m_programFolder, *this, m_state, *m_store);
}

void TForm1::runMessageLoop()
{
    // Centred in the work area of the primary screen. The outer frame is not known before
    // the window manager has framed the window, so the client area is centred first and
    // the frame straightened once it is known (showEvent).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(CentredPosition(screen->availableGeometry(), size()));
    }
    m_loopRunning = true;
    show();
    // A start-up slower than the half second (the secret store can take a while to
    // answer) still shows the window for half a second before it is docked.
    if (m_timer2Held)
        Timer2->start();
    if (m_timer1Held)
        QTimer::singleShot(0, this, [this] { Timer1Timer(); });
    m_timer1Held = m_timer2Held = false;
}

QPoint TForm1::CentredPosition(const QRect& area, const QSize& outerSize)
{
    return QPoint(area.x() + (area.width() - outerSize.width()) / 2,
                  area.y() + (area.height() - outerSize.height()) / 2);
}

QPoint TForm1::DockedPosition(const QRect& screen, const QSize& outerSize)
{
    return QPoint(screen.width() - outerSize.width() - 20, screen.height() - outerSize.height() - 50);
}

// ---------------------------------------------------------------------------------------
// Handlers of the window.

void TForm1::FormCreate()
{
    FillHexDigitTable();
    setWindowTitle(windowTitle() + VersionCaptionSuffix(FileVersionOf(m_executablePath)));
    m_programFolder = QFileInfo(m_executablePath).absolutePath();
    if (!m_programFolder.endsWith(QLatin1Char('/')))
        m_programFolder += QLatin1Char('/');
    ProgramFolder = m_programFolder;
    Form1 = this;
}

void TForm1::FormShow()
{
    focusPin();
}

bool TForm1::FormClose()
{
    try {
        SaveSettings(m_programFolder, *this, m_state, *m_store, [this] { tellPasswordNotSaved(); });
        return true;
    } catch (const std::exception& failure) {
        m_dialogs->showError(QString::fromUtf8(failure.what()));
    }
    return false;
}

void TForm1::N1Click()
{
    showAndActivate();
}

void TForm1::N2Click()
{
    hide();
}

void TForm1::N3Click()
{
    close();
}

void TForm1::N4Click()
{
    guarded([this] {
        setTrayHint(QStringLiteral("Проверка баланса..."));
        processEvents();
        m_monitor->RefreshBalance();
    });
}

void TForm1::N5Click()
{
    m_dialogs->showMessage(AboutText());
}

void TForm1::C1Click()
{
    m_dialogs->showMessage(HelpText());
}

void TForm1::N6Click()
{
    guarded([this] { OpenPortalInBrowser(m_programFolder, m_connection.portalBase, login(), password()); });
}

void TForm1::sBitBtn1Click()
{
    hide();
}

void TForm1::sBitBtn2Click()
{
    close();
}

void TForm1::sButton1Click()
{
    guarded([this] { m_operations->sButton1Click(); });
}

void TForm1::sButton2Click()
{
    guarded([this] { m_operations->sButton2Click(); });
}

void TForm1::sCheckBox1Click()
{
    guarded([this] {
        ApplyAutostartChoice(sCheckBox1->isChecked(), m_programFolder, [this] {
            const QSignalBlocker quiet(sCheckBox1);
            sCheckBox1->setChecked(false);
        });
    });
}

void TForm1::Timer1Timer()
{
    if (!m_loopRunning) {
        m_timer1Held = true; // a tick inside start-up's own waiting runs once the loop starts
        return;
    }
    guarded([this] { m_monitor->Timer1Timer(*m_timer1, [this] { m_updater->CheckForUpdate(); }); });
    EndIdleHelperThreads();
}

void TForm1::Timer2Timer()
{
    Timer2->stop();
    if (!m_loopRunning) {
        m_timer2Held = true;
        return;
    }
    const QSize outer = frameGeometry().size();
    hide();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        m_dockedPosition = DockedPosition(screen->geometry(), outer);
        move(m_dockedPosition);
        m_dockPending = true;
    }
    guarded([this] {
        const QSignalBlocker quiet(sCheckBox1);
        sCheckBox1->setChecked(AutostartEnabled());
    });
    TrayIcon1->show();
}

void TForm1::TrayIcon1Click()
{
    if (isVisible())
        hide();
    else
        showAndActivate();
}

// ---------------------------------------------------------------------------------------

void TForm1::showAndActivate()
{
    if (m_dockPending) {
        // Placed again right before the first showing after docking: a late position
        // report of the first showing must not undo the dock.
        m_dockPending = false;
        move(m_dockedPosition);
    }
    show();
    raise();
    activateWindow();
}

void TForm1::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        m_dialogs->showError(QString::fromUtf8(failure.what()));
    } catch (...) {
        m_dialogs->showError(QStringLiteral("Unknown error"));
    }
}

void TForm1::tellPasswordNotSaved()
{
    if (m_passwordNoticeShown)
        return;
    m_passwordNoticeShown = true;
    m_dialogs->showMessage(PasswordNotSavedText);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    QPixmapCache::setCacheLimit(m_pixmapCacheLimit);
    if (!m_shownOnce) {
        m_shownOnce = true;
        centreFrameWhenKnown(20);
    }
    FormShow();
}

void TForm1::centreFrameWhenKnown(int attemptsLeft)
{
    // The window manager frames the window a moment after it is mapped; until then the
    // frame equals the client area. Once the frame is known, centre it (a shift of a few
    // pixels), unless start-up placement has already moved the window on.
    QTimer::singleShot(10, this, [this, attemptsLeft] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || !isVisible() || TrayIcon1->isVisible())
            return;
        if (frameGeometry() == geometry()) {
            if (attemptsLeft > 0)
                centreFrameWhenKnown(attemptsLeft - 1);
            return;
        }
        const QRect area = screen->availableGeometry();
        const QSize outer = frameGeometry().size();
        move(CentredPosition(area, outer));
    });
}

void TForm1::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // The style keeps its drawn pieces in Qt's pixmap cache, whose flush timer wakes the
    // program 30 s after the last painting. A hidden window needs none of them: without a
    // cache the program sleeps until its next check. Showing the window brings it back.
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(0);
    TrimWorkingSet();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (!FormClose()) {
        event->ignore(); // the settings were not written: the program keeps running
        return;
    }
    m_closing = true;
    event->accept();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------
// What the modules read from and show in the window.

void TForm1::setStatus(const QString& text)
{
    sStatusBar1->showMessage(text);
}

QString TForm1::status() const
{
    return sStatusBar1->currentMessage();
}

void TForm1::processEvents()
{
    QCoreApplication::processEvents();
}

QString TForm1::login() const
{
    return sEdit1->text();
}

QString TForm1::password() const
{
    return sMaskEdit1->text();
}

bool TForm1::autoUpdateChecked() const
{
    return sCheckBox2->isChecked();
}

void TForm1::setBalanceLabel(const QString& text)
{
    sLabelFX3->setText(text);
    sLabelFX3->adjustSize();
}

void TForm1::setTrayHint(const QString& text)
{
    TrayIcon1->setToolTip(DisplayText(text));
}

void TForm1::showBalloon(const QString& text, int timeoutMs)
{
    TrayIcon1->showMessage(QString(), DisplayText(text), QSystemTrayIcon::NoIcon, timeoutMs);
}

void TForm1::setLogin(const QString& text)
{
    sEdit1->setText(text);
}

void TForm1::setPassword(const QString& text)
{
    sMaskEdit1->setText(text);
}

bool TForm1::autoUpdate() const
{
    return sCheckBox2->isChecked();
}

void TForm1::setAutoUpdate(bool checked)
{
    sCheckBox2->setChecked(checked);
}

QString TForm1::pinText() const
{
    return sEdit2->text();
}

QString TForm1::amountText() const
{
    return sComboBox1->currentText();
}

void TForm1::setButtonEnabled(Button button, bool enabled)
{
    (button == Button::Activate ? sButton1 : sButton2)->setEnabled(enabled);
}

void TForm1::focusPin()
{
    sEdit2->setFocus();
    sEdit2->selectAll();
}
