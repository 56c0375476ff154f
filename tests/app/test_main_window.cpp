// The main window off-screen: its controls as designed, the menus and pictures, the
// handlers of the window's own commands, start-up placement, closing with the settings
// written or refused, and the autostart box. The real program in a real desktop is
// driven by the Python tests beside this file.

#include "app/Pictures.h"
#include "app/ProgramTexts.h"
#include "app/QtCheckTimer.h"
#include "app/Theme.h"
#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Collects message and error texts instead of showing boxes, so tests can assert what the window
// reported. Every yes/no/cancel question is answered Cancel.
class RecordingDialogs : public Dialogs {
public:
    QStringList messages;
    QStringList errors;
    void showMessage(const QString& text) override { messages << text; }
    Answer askYesNoCancel(const QString&, const QString&) override { return Answer::Cancel; }
    void showError(const QString& text) override { errors << text; }
};

// Keeps the password in memory. writes counts every attempt, refused ones included, and with
// writable false nothing is stored and write returns false.
class MemoryStore : public PasswordStore {
public:
    std::optional<QString> stored;
    bool writable = true;
    int writes = 0;
    std::optional<QString> read() override { return stored; }
    bool write(const QString& password) override
    {
        ++writes;
        if (!writable)
            return false;
        stored = password;
        return true;
    }
    bool remove() override
    {
        stored.reset();
        return true;
    }
};

// The program's files live in a fresh folder; the executable path points there.
class MainWindowTest : public ::testing::Test {
protected:
    // The static flag applies the theme and the quit setting once per process. Turning off
    // quit-on-last-window-closed keeps a test that closes or hides its form from making the
    // application quit.
    static void SetUpTestSuite()
    {
        static bool themed = false;
        if (!themed) {
            ApplySmokeyQuartzKamri(*qApp);
            QApplication::setQuitOnLastWindowClosed(false);
            themed = true;
        }
    }

    // By default the executable path points into the temporary folder, so settings.ini is expected
    // there, where settingsText reads it. Every form shares the fixture's dialogs and store, so
    // their records add up across the forms of one test.
    std::unique_ptr<TForm1> makeForm(const QString& executablePath = {})
    {
        TForm1Environment env;
        env.executablePath = executablePath.isEmpty() ? m_dir.filePath(QStringLiteral("Saldomon")) : executablePath;
        env.dialogs = &m_dialogs;
        env.passwordStore = &m_store;
        return std::make_unique<TForm1>(env);
    }

    // Gives the empty string when settings.ini has not been written, so tests can check for an
    // empty or missing file with isEmpty.
    QString settingsText() const
    {
        QFile file(m_dir.filePath(QStringLiteral("settings.ini")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    MemoryStore m_store;
};

// Looks the widget up by object name among all descendants. It gives null if there is none or if
// its type is not T.
template <typename T>
T* child(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Renders the icon at one size and in one pixel format, so two icons compare equal exactly when
// their pixels match.
QImage imageOf(const QIcon& icon, QSize size = QSize(16, 16))
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// For each control the test checks its parent, its geometry or only its corner, the font size in
// pixels, the font family and the text shown, then the defaults of the boxes and buttons.
TEST_F(MainWindowTest, EveryControlStandsWhereTheDesignPutsIt)
{
    auto form = makeForm();
    struct Row {
        const char* name;
        const char* parent;
        QRect rect;
        int fontPixels;
        QString text;
    };
    // Labels size themselves to their text: only their top-left corner is fixed.
    const QList<Row> rows = {
        {"sCheckBox1", "Form1", {8, 5, 192, 17}, 11, QStringLiteral("Автозапуск программы")},
        {"sCheckBox2", "Form1", {8, 22, 256, 17}, 11, QStringLiteral("Автоматическое обновление программы")},
        {"sBitBtn1", "Form1", {304, 8, 106, 25}, 11, QStringLiteral("Свернуть")},
        {"sBitBtn2", "Form1", {416, 8, 33, 25}, 11, QString()},
        {"GroupBox1", "Form1", {8, 45, 286, 85}, 11, QStringLiteral("Настройки для доступа к личному кабинету Tivanet")},
        {"Label1", "GroupBox1", {15, 30, -1, -1}, 12, QStringLiteral("Логин:")},
        {"sEdit1", "GroupBox1", {55, 26, 137, 20}, 12, QString()},
        {"Label2", "GroupBox1", {198, 29, -1, -1}, 12, QStringLiteral("@tivanet.ru")},
        {"Label3", "GroupBox1", {8, 52, -1, -1}, 12, QStringLiteral("Пароль:")},
        {"sMaskEdit1", "GroupBox1", {55, 49, 136, 20}, 12, QString()},
        {"GroupBox2", "Form1", {304, 45, 146, 84}, 11, QStringLiteral("Баланс")},
        {"sLabelFX3", "GroupBox2", {16, 30, -1, -1}, 21, QStringLiteral("0")},
        {"Label4", "Form1", {32, 138, -1, -1}, 12, QStringLiteral("Активация карты")},
        {"sEdit2", "Form1", {135, 136, 137, 22}, 13, QString()},
        {"sButton1", "Form1", {304, 135, 145, 25}, 11, QStringLiteral("Активировать")},
        {"Label5", "Form1", {17, 165, -1, -1}, 12, QStringLiteral("Обещанный платёж")},
        {"sComboBox1", "Form1", {135, 160, 73, 24}, 13, QStringLiteral("2")},
        {"Label6", "Form1", {214, 165, -1, -1}, 12, QStringLiteral("Рублей")},
        {"sButton2", "Form1", {304, 166, 145, 25}, 11, QStringLiteral("Получить")},
        {"sStatusBar1", "Form1", {0, 194, 462, 19}, 0, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* widget = child<QWidget>(form.get(), row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        // A width of -1, as in {15, 30, -1, -1}, marks a row whose size follows the text, so only
        // pos() is compared.
        if (row.rect.width() < 0) {
            EXPECT_EQ(widget->pos(), row.rect.topLeft());
        } else {
            EXPECT_EQ(widget->geometry(), row.rect);
        }
        // A size of 0 skips the font size check; only the status bar row uses it.
        if (row.fontPixels > 0) {
            EXPECT_EQ(widget->font().pixelSize(), row.fontPixels);
        }
        EXPECT_TRUE(widget->font().families().startsWith(QStringLiteral("Tahoma")));
        // The text comes from the first matching widget type. A widget of none of these types is
        // compared as the empty string.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            text = box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        else if (auto* bar = qobject_cast<QStatusBar*>(widget))
            text = bar->currentMessage();
        EXPECT_EQ(text, row.text);
    }

    EXPECT_FALSE(form->sCheckBox1->isChecked());
    EXPECT_EQ(form->sEdit2->maxLength(), 16);
    EXPECT_TRUE(form->sComboBox1->isEditable());
    QStringList items;
    for (int i = 0; i < form->sComboBox1->count(); ++i)
        items << form->sComboBox1->itemText(i);
    // The amount list holds five items, and index 0 ("2") is selected at start.
    EXPECT_EQ(items, QStringList({"2", "4", "6", "8", "10"}));
    EXPECT_EQ(form->sComboBox1->currentIndex(), 0);
    EXPECT_FALSE(form->sBitBtn1->icon().isNull());
    EXPECT_FALSE(form->sBitBtn2->icon().isNull());
}

TEST_F(MainWindowTest, TabOrderFollowsTheDesign)
{
    auto form = makeForm();
    const QList<QWidget*> expected = {form->sBitBtn1, form->sBitBtn2, form->sButton1, form->sButton2,
                                      form->sEdit1, form->sMaskEdit1, form->sEdit2, form->sComboBox1,
                                      form->sCheckBox1, form->sCheckBox2};
    QList<QWidget*> chain;
    // Walks the focus chain from the first button back round to it. Only widgets that take Tab
    // focus are collected, and the cap of 40 stops the walk if the chain never returns to the
    // start.
    QWidget* w = form->sBitBtn1;
    do {
        // Named controls only: an editable combo box's inner line edit is part of it.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            chain << w;
        w = w->nextInFocusChain();
    } while (w != form->sBitBtn1 && chain.size() < 40);
    EXPECT_EQ(chain, expected);
}

// Equal minimum and maximum sizes fix the window at 462×213. It has a title but no system menu or
// caption buttons, the form gets a custom context menu while the login edit keeps its default one,
// and the global Form1 is expected to point at the form just made.
TEST_F(MainWindowTest, WindowIsFixedAlwaysOnTopWithoutCaptionButtons)
{
    auto form = makeForm();
    EXPECT_EQ(form->size(), QSize(462, 213));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form->sEdit1->contextMenuPolicy(), Qt::DefaultContextMenu) << "edits keep their own menu";
    EXPECT_EQ(Form1, form.get());
}

TEST_F(MainWindowTest, CaptionCarriesTheExecutablesVersion)
{
    // A copy of the built program keeps its version section.
    const QString copy = m_dir.filePath(QStringLiteral("Saldomon"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SALDOMON_EXECUTABLE), copy));
    {
        auto form = makeForm(copy);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Программа слежения за балансом Tivanet.  Версия 1.0.1.23"));
        // ProgramFolder is expected to be the executable's folder with a trailing slash.
        EXPECT_EQ(ProgramFolder, m_dir.path() + QLatin1Char('/'));
        EXPECT_EQ(form->programTitle(), QStringLiteral("Saldomon"));
    }
    // Without a readable version the caption ends in the bare suffix.
    auto form = makeForm(m_dir.filePath(QStringLiteral("SALDOMON.bin")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Программа слежения за балансом Tivanet.  Версия "));
    EXPECT_EQ(form->programTitle(), QStringLiteral("Saldomon"));
}

TEST_F(MainWindowTest, MenusListTheirItemsInOrderWithSharedPictures)
{
    auto form = makeForm();
    // Builds "objectName=text" for each action, so both the order and the captions are checked.
    auto captions = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions())
            list << a->objectName() + QLatin1Char('=') + a->text();
        return list;
    };
    EXPECT_EQ(captions(form->PopupMenu1),
              QStringList({"N1=Отобразить", "N2=Скрыть", "N4=Проверить баланс", "N3=Выход (Выгрузить)"}));
    EXPECT_EQ(captions(form->PopupMenu2),
              QStringList({"MenuItem2=Скрыть", "MenuItem3=Проверить баланс", "N6=Зайти в ЛКСП", "N5=О программе",
                           "C1=Справка", "MenuItem4=Выход (Выгрузить)"}));
    EXPECT_EQ(form->TrayIcon1->contextMenu(), form->PopupMenu1);

    // One picture per command wherever the command is offered.
    const QImage hide = imageOf(form->sBitBtn1->icon());
    EXPECT_EQ(imageOf(form->N2->icon()), hide);
    EXPECT_EQ(imageOf(form->MenuItem2->icon()), hide);
    const QImage exit = imageOf(form->sBitBtn2->icon());
    EXPECT_EQ(imageOf(form->N3->icon()), exit);
    EXPECT_EQ(imageOf(form->MenuItem4->icon()), exit);
    EXPECT_EQ(imageOf(form->N4->icon()), imageOf(form->MenuItem3->icon()));
    // ... and a picture of its own for every other command.
    const QList<QImage> own = {hide, exit, imageOf(form->N4->icon()), imageOf(form->N1->icon()),
                               imageOf(form->N5->icon()), imageOf(form->C1->icon())};
    for (int i = 0; i < own.size(); ++i)
        for (int j = i + 1; j < own.size(); ++j)
            EXPECT_NE(own[i], own[j]) << i << " vs " << j;
    for (QAction* a : form->PopupMenu1->actions() + form->PopupMenu2->actions())
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
}

TEST_F(MainWindowTest, PicturesHaveTheirSizes)
{
    for (const Picture p : {Picture::Hide, Picture::Exit, Picture::Check, Picture::Show, Picture::About,
                            Picture::Help}) {
        EXPECT_EQ(PicturePixmap(p).size(), QSize(16, 16));
        EXPECT_FALSE(PicturePixmap(p).toImage().allGray()) << "a coloured picture";
    }
    // The portal picture is the one of 14×16; the program icon must offer each of the four square
    // sizes exactly.
    EXPECT_EQ(PicturePixmap(Picture::Portal).size(), QSize(14, 16));
    const QIcon icon = ProgramIcon();
    for (const int side : {16, 24, 32, 48}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
        EXPECT_EQ(icon.pixmap(QSize(side, side)).size(), QSize(side, side));
    }
}

TEST_F(MainWindowTest, PasswordFieldShowsHashes)
{
    auto form = makeForm();
    form->sMaskEdit1->setText(QStringLiteral("пароль1"));
    // Each of the 7 characters shows as one '#', while password() returns the real text.
    EXPECT_EQ(form->sMaskEdit1->displayText(), QStringLiteral("#######"));
    EXPECT_EQ(form->password(), QStringLiteral("пароль1"));
}

TEST_F(MainWindowTest, ShowAndHideCommandsChangeOnlyVisibility)
{
    auto form = makeForm();
    // The tests expect runMessageLoop to show the window with the PIN edit focused.
    form->runMessageLoop();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->focusWidget(), form->sEdit2);

    form->sEdit2->setText(QStringLiteral("1234"));
    form->N2Click();
    EXPECT_FALSE(form->isVisible());
    // N2 and sBitBtn1 only hide, N1 only shows, and each tray click toggles visibility.
    form->N2Click(); // hiding a hidden window changes nothing
    EXPECT_FALSE(form->isVisible());
    form->N1Click();
    EXPECT_TRUE(form->isVisible());
    // Showing the window again is expected to select the whole PIN text.
    EXPECT_EQ(form->sEdit2->selectedText(), QStringLiteral("1234")) << "every showing selects the PIN";
    form->sBitBtn1Click();
    EXPECT_FALSE(form->isVisible());
    form->TrayIcon1Click();
    EXPECT_TRUE(form->isVisible());
    form->TrayIcon1Click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, StartUpPlacementHidesDocksAndShowsTheTrayIcon)
{
    auto form = makeForm();
    // Both timers already run after construction: the start-up timer at 500 ms and the check timer
    // at 5000 ms.
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer2->interval(), 500);
    EXPECT_EQ(form->checkTimer().interval(), 5000);

    // A tick that falls into a slow start-up, before the message loop, does not cut the
    // showing short: the window gets its half second once it is shown.
    form->Timer2Timer();
    EXPECT_FALSE(form->TrayIcon1->isVisible());
    form->runMessageLoop();
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Timer2->isActive());
    {
        QEventLoop loop;
        // A queued connection posts the quit as an event instead of running it during the
        // emission, so the loop ends only after the timeout signal has been delivered.
        QObject::connect(form->Timer2, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // If the timer never fires, the 10 s fallback ends the loop so the test cannot hang.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_TRUE(form->TrayIcon1->isVisible());
    EXPECT_EQ(form->TrayIcon1->toolTip(), QStringLiteral("Saldomon"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    form->N1Click();
    // After the start-up hide, showing the window places its frame at the docked position on the
    // primary screen.
    EXPECT_EQ(form->frameGeometry().topLeft(), TForm1::DockedPosition(screen, form->frameGeometry().size()));
}

TEST_F(MainWindowTest, DockedAndCentredPositions)
{
    // Both docked cases put the corner 20 px from the right and 50 px from the bottom: 1280 - 464
    // - 20 = 796 and 800 - 234 - 50 = 516.
    EXPECT_EQ(TForm1::DockedPosition(QRect(0, 0, 1280, 800), QSize(464, 234)), QPoint(796, 516));
    EXPECT_EQ(TForm1::DockedPosition(QRect(0, 0, 1920, 1080), QSize(470, 240)), QPoint(1430, 790));
    // The centred position adds half the free space to the screen's origin: x = (1280 - 464) / 2 =
    // 408 and y = 32 + (768 - 234) / 2 = 299.
    EXPECT_EQ(TForm1::CentredPosition(QRect(0, 32, 1280, 768), QSize(464, 234)), QPoint(408, 299));
}

TEST_F(MainWindowTest, AboutAndHelpGoToPlainMessageBoxes)
{
    auto form = makeForm();
    form->N5Click();
    form->C1Click();
    // About and help go to showMessage in call order, one message each.
    ASSERT_EQ(m_dialogs.messages.size(), 2);
    EXPECT_EQ(m_dialogs.messages[0], AboutText());
    EXPECT_EQ(m_dialogs.messages[1], HelpText());
}

TEST_F(MainWindowTest, ClosingWritesTheSettings)
{
    auto form = makeForm();
    form->runMessageLoop();
    form->sEdit1->setText(QStringLiteral("ivanov"));
    form->sMaskEdit1->setText(QStringLiteral("secret"));
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    // The login goes into settings.ini, while the password is expected only in the store and never
    // in the file.
    EXPECT_TRUE(settingsText().contains(QStringLiteral("Логин=ivanov"))) << settingsText().toStdString();
    EXPECT_FALSE(settingsText().contains(QStringLiteral("secret")));
    EXPECT_EQ(m_store.stored, QStringLiteral("secret"));
    EXPECT_TRUE(m_dialogs.errors.isEmpty());
}

TEST_F(MainWindowTest, AFailedSettingsWriteKeepsTheProgramRunning)
{
    // The executable "lives" in a folder that does not exist, so settings.ini cannot be
    // written there (no permissions involved).
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    auto form = makeForm(folder + QStringLiteral("/Saldomon"));
    form->runMessageLoop();
    // Each failed close is expected to keep the window shown and to report its own error, so two
    // attempts give two errors.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
    }
    ASSERT_EQ(m_dialogs.errors.size(), 2);
    EXPECT_EQ(m_dialogs.errors[0], QStringLiteral("Unable to write to ") + folder + QStringLiteral("/settings.ini"));
    // The displayed form of this error ends in a period, because its last character, 'i', is above
    // '.'.
    EXPECT_EQ(ErrorDisplayText(m_dialogs.errors[0]), m_dialogs.errors[0] + QLatin1Char('.'));
}

TEST_F(MainWindowTest, APasswordTheStoreRefusedIsReportedOnceAndTheCloseGoesOn)
{
    m_store.writable = false;
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    auto form = makeForm(folder + QStringLiteral("/Saldomon"));
    form->runMessageLoop();
    form->sMaskEdit1->setText(QStringLiteral("secret"));
    // The store is tried before the settings file, so each close writes to the store once: 2
    // writes for 2 closes, but the refusal is told only once per form.
    EXPECT_FALSE(form->close()) << "the folder is missing: the close fails after the store";
    EXPECT_FALSE(form->close());
    EXPECT_EQ(m_store.writes, 2);
    EXPECT_EQ(m_dialogs.messages.size(), 1) << "told once";
    EXPECT_TRUE(m_dialogs.messages.value(0).contains(QStringLiteral("Пароль не сохранён")));

    m_dialogs.messages.clear();
    // writable is a fresh form, but the store still refuses, so the refusal is told again, once.
    // The folder exists, so the close succeeds and settings.ini is written anyway.
    auto writable = makeForm();
    writable->sMaskEdit1->setText(QStringLiteral("secret"));
    EXPECT_TRUE(writable->close());
    EXPECT_EQ(m_dialogs.messages.size(), 1);
    EXPECT_FALSE(settingsText().isEmpty()) << "the rest of the settings is written all the same";
}

TEST_F(MainWindowTest, AutostartBoxAddsRemovesAndClearsAFailedAdd)
{
    // The variable is saved before the test changes it. The form is made before the variable is
    // set, so the test expects it to be read when the box is clicked.
    const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
    auto form = makeForm();
    const QString config = m_dir.filePath(QStringLiteral("xdg"));
    ASSERT_TRUE(QDir().mkpath(config));
    qputenv("XDG_CONFIG_DIRS", config.toUtf8());
    const QString entry = config + QStringLiteral("/autostart/Saldomon.desktop");

    form->sCheckBox1->click();
    EXPECT_TRUE(form->sCheckBox1->isChecked());
    EXPECT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The autostart entry must name the executable path given to the form.
    EXPECT_TRUE(file.readAll().contains((m_dir.path() + QStringLiteral("/Saldomon")).toUtf8()));
    file.close();

    form->sCheckBox1->click();
    EXPECT_FALSE(form->sCheckBox1->isChecked());
    EXPECT_FALSE(QFile::exists(entry));

    // A folder below a plain file can never be made: the add fails.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file given as the config folder makes it impossible to create autostart/ beneath it.
    qputenv("XDG_CONFIG_DIRS", blocker.fileName().toUtf8());
    form->sCheckBox1->click();
    EXPECT_FALSE(form->sCheckBox1->isChecked()) << "the mark never claims an entry that does not exist";
    EXPECT_EQ(m_dialogs.errors, QStringList({QStringLiteral("Failed to set data for 'Saldomon'")}));

    // qgetenv gives a null array for an unset variable, so unset and empty are restored
    // differently.
    if (savedDirs.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", savedDirs);
}

TEST_F(MainWindowTest, WindowServesTheModulesViews)
{
    auto form = makeForm();
    form->setStatus(QStringLiteral("Готово."));
    EXPECT_EQ(form->status(), QStringLiteral("Готово."));
    EXPECT_EQ(form->sStatusBar1->currentMessage(), QStringLiteral("Готово."));
    form->setBalanceLabel(QStringLiteral("1 234,50"));
    EXPECT_EQ(form->sLabelFX3->text(), QStringLiteral("1 234,50"));
    // The label starts narrow and must widen to fit the new balance text.
    EXPECT_GT(form->sLabelFX3->width(), 11) << "the balance label grows with its text";
    form->setTrayHint(QStringLiteral("Баланс: 5 рублей"));
    EXPECT_EQ(form->TrayIcon1->toolTip(), QStringLiteral("Баланс: 5 рублей"));
    form->setButtonEnabled(OperationsView::Button::Activate, false);
    EXPECT_FALSE(form->sButton1->isEnabled());
    EXPECT_TRUE(form->sButton2->isEnabled());
    form->sComboBox1->setCurrentIndex(4);
    // Index 4 is the last item, "10", and amountText returns the current text.
    EXPECT_EQ(form->amountText(), QStringLiteral("10"));
    form->setLogin(QStringLiteral("demo"));
    EXPECT_EQ(form->login(), QStringLiteral("demo"));
    form->setAutoUpdate(true);
    EXPECT_TRUE(form->autoUpdateChecked());
}

TEST(CheckTimerTest, SilentForIntervalsAQTimerCannotRun)
{
    int ticks = 0;
    QtCheckTimer timer(5000, [&] { ++ticks; });
    timer.start();
    EXPECT_TRUE(timer.isRunning());
    struct Case {
        std::int64_t interval;
        bool runs;
    };
    // Intervals of 0 or less, or above INT_MAX milliseconds, leave the timer stopped, since QTimer
    // takes an int. 4294967 * 1000 = 4294967000 is above INT_MAX; INT_MAX itself still runs.
    const Case cases[] = {{0, false}, {-1000, false}, {std::int64_t(INT_MAX) + 1, false},
                          {std::int64_t(4294967) * 1000, false}, {INT_MAX, true}, {1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        timer.restart(c.interval);
        EXPECT_EQ(timer.interval(), c.interval) << "kept as set";
        EXPECT_EQ(timer.isRunning(), c.runs);
    }
    // Setting the interval it already has does not restart the count.
    timer.restart(60000);
    // Starting the inner QTimer at 1000 ms while the wrapper keeps 60000 makes the two disagree.
    // An inner interval still at 1000 after setInterval(60000) shows that no restart happened.
    timer.timer().start(1000); // pretend 59 s have passed
    timer.setInterval(60000);
    EXPECT_EQ(timer.timer().interval(), 1000);
    timer.setInterval(3600000);
    EXPECT_EQ(timer.timer().interval(), 3600000);
    // No event loop runs in this test, so no tick can be counted.
    EXPECT_EQ(ticks, 0);
}

TEST(ProgramTextsTest, TitleFromTheExecutableName)
{
    EXPECT_EQ(ProgramTitle(QStringLiteral("Saldomon")), QStringLiteral("Saldomon"));
    EXPECT_EQ(ProgramTitle(QStringLiteral("Saldomon.exe")), QStringLiteral("Saldomon"));
    EXPECT_EQ(ProgramTitle(QStringLiteral("SALDOMON.tmp.exe")), QStringLiteral("Saldomon"));
    EXPECT_EQ(ProgramTitle(QStringLiteral("saldoMON2")), QStringLiteral("saldomon2"));
    // The title is the text before the first dot, so ".hidden" gives the empty string.
    EXPECT_EQ(ProgramTitle(QStringLiteral(".hidden")), QString());
}

TEST(ProgramTextsTest, ErrorTextGetsAPeriodAfterCharactersAboveIt)
{
    // A period is added when the last character's code is above '.': 'i', a Cyrillic letter and
    // '5' get one, while '\'', '!' and '.' itself do not, and the empty string stays empty.
    EXPECT_EQ(ErrorDisplayText(QStringLiteral("Unable to write to /x/settings.ini")),
              QStringLiteral("Unable to write to /x/settings.ini."));
    EXPECT_EQ(ErrorDisplayText(QStringLiteral("Failed to set data for 'Saldomon'")),
              QStringLiteral("Failed to set data for 'Saldomon'")) << "an apostrophe is below the period";
    EXPECT_EQ(ErrorDisplayText(QStringLiteral("Готово.")), QStringLiteral("Готово."));
    EXPECT_EQ(ErrorDisplayText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    EXPECT_EQ(ErrorDisplayText(QStringLiteral("code 5")), QStringLiteral("code 5."));
    EXPECT_EQ(ErrorDisplayText(QStringLiteral("done!")), QStringLiteral("done!"));
    EXPECT_EQ(ErrorDisplayText(QString()), QString());
}

TEST(ProgramTextsTest, LoneCarriageReturnsBreakLinesOnScreen)
{
    // A lone CR and a CRLF both become one LF. The help text's CR, CRLF and CR give three line
    // breaks.
    EXPECT_EQ(DisplayText(QStringLiteral("a\rb\r\nc\nd")), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(DisplayText(HelpText()).count(QLatin1Char('\n')), 3);
}

TEST(ProgramTextsTest, AboutAndHelpTexts)
{
    // The about text has five CR-separated lines, the third one empty, and no LF at all.
    const QStringList about = AboutText().split(QLatin1Char('\r'));
    ASSERT_EQ(about.size(), 5);
    EXPECT_FALSE(AboutText().contains(QLatin1Char('\n')));
    EXPECT_TRUE(about[2].isEmpty());
    EXPECT_EQ(about[4], QStringLiteral("Программа предназначена для управления аккаунтом tivanet в обход web версии ЛКСП."));
    EXPECT_EQ(HelpText(),
              QStringLiteral("Основные параметры в файле settings.ini\r"
                             ">> ПорогПредупреждения - Задает порог минимума баланса, ниже которого выводится напоминание\r\n"
                             "      о необходимости пополнить баланс. По умолчанию равен 2 р.\r"
                             ">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По умолчанию 3600 секунд (один час)"));
}

} // namespace
