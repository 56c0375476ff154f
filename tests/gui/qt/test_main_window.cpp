// The main window off-screen with the controller behind it: its controls as designed, the
// menus sharing one action per command and their pictures, the window's own commands,
// start-up placement with and without a tray, trays that come and go, where notices go,
// closing with the settings written or refused, the autostart box, and the pieces of the
// desktop shell and the platform on Qt (check timer, displayed texts, locale, one program
// per session). The real program in a real desktop is driven by the Python tests beside
// this file.

#include "controller/ProgramTexts.h"
#include "gui/qt/NewAccountDialog.h"
#include "gui/qt/NoticeBalloon.h"
#include "gui/qt/Pictures.h"
#include "gui/qt/Program.h"
#include "gui/qt/System.h"
#include "gui/qt/shell/SingleInstance.h"
#include "gui/qt/shell/StatusNotifierItem.h"
#include "gui/qt/Theme.h"
#include "platform/linux/QtLocale.h"
#include "Fakes.h"
#include "MemoryPasswordStore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionGroupBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <climits>
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <thread>

using namespace gui::qt;
using window::Command;
using window::Control;

namespace {

// The main window's parts found as assistive technology and the desktop tests find them:
// by the object names the window description gives (actions: the command's name and
// "Action"; the tray's icons and the timers by their own names).
template <typename Widget = QWidget>
Widget* controlOf(const QWidget& frame, Control id)
{
    // Finds the widget by the object name the window description gives the control. findChild
    // searches all descendants, not only direct children, and returns null when no child has that
    // name or the named child is not a Widget.
    return frame.findChild<Widget*>(QStringOf(window::describe(id).name));
}
QAction* actionOf(const QWidget& frame, Command command)
{
    // Every command has a single QAction named after the command with "Action" appended, so one
    // lookup finds the same object whichever menu offers it. The tests compare this result with
    // the menus' own items.
    return frame.findChild<QAction*>(QStringOf(window::describe(command).name) + QStringLiteral("Action"));
}
QMenu* menuOf(const QWidget& frame, window::Menu menu)
{
    // Menu names come from the main window's description. The same menu id could carry a different
    // name in another window's description.
    return frame.findChild<QMenu*>(QStringOf(window::describe(window::kMainWindow, menu).name));
}
QSystemTrayIcon* trayIconOf(const QWidget& frame)
{
    // Null when the program made no XEmbed icon. With no tray at start-up the tests expect exactly
    // that, and the icon object appears only once an X11 tray turns up.
    return frame.findChild<QSystemTrayIcon*>(QStringLiteral("trayIcon"));
}
StatusNotifierItem* statusItemOf(const QWidget& frame)
{
    // Like the tray icon, the StatusNotifier item exists only after the desktop has reported a
    // StatusNotifier host.
    return frame.findChild<StatusNotifierItem*>(QStringLiteral("statusItem"));
}
QTimer& dockTimerOf(const QWidget& frame)
{
    // The result is dereferenced at once, so callers rely on the window having made its dock timer
    // at construction. Every test that uses it builds the program first.
    return *frame.findChild<QTimer*>(QStringLiteral("dockTimer"));
}
// The program's own balloon: a window of its own, made at the first notice that needs it.
NoticeBalloon* balloonOf(const QWidget&)
{
    // The balloon is a top-level window of its own, not a child of the main window, so it is
    // looked for among all top-level widgets. The frame argument is not used, and the first
    // balloon found is returned.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* balloon = qobject_cast<NoticeBalloon*>(top))
            return balloon;
    return nullptr;
}

// Russian regional settings for the whole test program, set before the application object
// reads them. Qt takes them from the environment even where glibc has no ru_RU locale.
[[maybe_unused]] const bool kRussianSettings = [] { return qputenv("LC_ALL", "ru_RU.UTF-8"); }();

QString Q(std::u16string_view text)
{
    // Wraps the 16-bit text without conversion, so the program's u16 strings compare directly with
    // Qt strings.
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString Q(std::string_view latin1)
{
    // This overload is for the 8-bit names of window descriptions: each byte becomes one
    // character, read as Latin-1.
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
}

// The desktop's tray as the test sets it.
class FakeTrays : public TrayWatch {
public:
    // XEmbed by default, so a program built without further setup has an X11 tray. Tests that want
    // none assign current before makeProgram, which emits nothing.
    TrayKind current = TrayKind::XEmbed;
    TrayKind kind() const override { return current; }
    // Emits kindChanged so that a running program reacts as it would to a tray appearing or
    // vanishing on the desktop. Tests use it once the program exists.
    void set(TrayKind kind)
    {
        current = kind;
        emit kindChanged();
    }
};

// A notification service that records what it was given, or is absent, or refuses.
class RecordingNotices : public NoticeService {
public:
    // available() answers with this flag. Tests switch it between notices to move the same program
    // between the service, the tray balloon and its own balloon.
    bool present = false;
    bool refuses = false;
    QStringList texts;
    QList<int> timeouts;
    bool available() const override { return present; }
    // Each notice is recorded, a refused one included, so the texts count how often the service
    // was asked. A refusal calls onFailure before notify returns, which makes the fallback to the
    // balloon happen inside the same showNotice call.
    void notify(const QString& text, int timeoutMs, QObject*, std::function<void()> onFailure) override
    {
        texts << text;
        timeouts << timeoutMs;
        if (refuses)
            onFailure();
    }
};

// The program's files live in a fresh folder; the executable path points there.
class MainWindowTest : public ::testing::Test {
protected:
    // gtest calls this once per suite. The static flag still keeps the theme to a single
    // application.
    static void SetUpTestSuite()
    {
        static bool themed = false;
        if (!themed) {
            ApplySmokeyQuartzKamri(*qApp);
            // Hiding and closing the main window is routine in these tests. With this off, losing
            // the last visible window does not ask the application to quit while test event loops
            // run.
            QApplication::setQuitOnLastWindowClosed(false);
            themed = true;
        }
    }

    // By default the executable path names a file "Saldomon" in the fresh folder, which need not
    // exist. Settings and the log are looked for beside it, as settingsText and the help test read
    // them. The environment holds pointers to fixture members, which outlive each program a test
    // body makes.
    std::unique_ptr<Program> makeProgram(const QString& executablePath = {})
    {
        ProgramEnvironment env;
        env.executablePath = (executablePath.isEmpty() ? m_dir.filePath(QStringLiteral("Saldomon")) : executablePath)
                                 .toStdU16String();
        env.dialogs = &m_dialogs;
        env.trays = &m_trays;
        env.notices = &m_notices;
        return std::make_unique<Program>(m_system.services(), env);
    }

    // An absent file reads as empty text, and the tests treat that as "nothing was written".
    QString settingsText() const
    {
        QFile file(m_dir.filePath(QStringLiteral("settings.ini")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Declaration order matters here: m_store and m_accountStores are built before m_system, which
    // takes their address and opener.
    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    MemoryStore m_store;
    MemoryAccountStores m_accountStores;
    LinuxSystem m_system{&m_store, m_accountStores.opener()};
    FakeTrays m_trays;
    RecordingNotices m_notices;
};

// Runs the event loop until the condition holds (at most ten seconds).
bool spinUntil(const std::function<bool()>& condition)
{
    // Polls the condition every 5 ms from inside the loop. A ten-second single shot ends the loop
    // if it never holds.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The loop starts only when the condition is still false, so a condition that already holds
    // returns at once. The final check makes a time-out return false.
    if (!condition())
        loop.exec();
    return condition();
}

template <typename T>
T* child(QWidget* root, const char* name)
{
    // Looks a child up by a Latin-1 object name. Null if it is missing or not a T.
    return root->findChild<T*>(QString::fromLatin1(name));
}

QImage imageOf(const QIcon& icon, QSize size = QSize(16, 16))
{
    // Renders at 16x16 by default and converts to ARGB32, so two icons compare by their pixels
    // whatever format each pixmap was made in.
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(MainWindowTest, EveryControlStandsWhereTheDesignPutsIt)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // Each described control must exist exactly once, under its described parent, at its described
    // place, in its font, with its text, focus, picture and buddy.
    for (const window::ControlDescription& described : window::kMainWindow.controls) {
        SCOPED_TRACE(std::string(described.name));
        QWidget* widget = child<QWidget>(&window, std::string(described.name).c_str());
        ASSERT_NE(widget, nullptr);
        // findChildren sees duplicates that findChild would hide, for example a second widget
        // given the same name by another part of the window.
        EXPECT_EQ(window.findChildren<QWidget*>(Q(described.name)).size(), 1) << "the one control of its name";
        // Controls without a parent in the description sit directly in the main window, whose
        // object name is "mainWindow".
        const QString parent = described.parent == Control::None ? QStringLiteral("mainWindow")
                                                                 : Q(window::describe(described.parent).name);
        EXPECT_EQ(widget->parentWidget()->objectName(), parent);
        const QRect designed(described.place.left, described.place.top, described.place.width,
                             described.place.height);
        // Labels size themselves to their text: only their top-left corner is fixed.
        if (described.sizesToText) {
            EXPECT_EQ(widget->pos(), designed.topLeft());
        } else {
            EXPECT_EQ(widget->geometry(), designed);
        }
        // A font size of zero leaves the control on the default size, so only positive sizes are
        // checked.
        if (described.fontPixels > 0) {
            EXPECT_EQ(widget->font().pixelSize(), described.fontPixels);
        }
        // Only the first family counts: Tahoma must be the preferred face. Substitutes listed
        // after it are allowed.
        EXPECT_TRUE(widget->font().families().startsWith(QStringLiteral("Tahoma")));
        QString text;
        // Picture-only controls show no text, so their caption in the description must not reach
        // the widget.
        QString expected = described.pictureOnly ? QString() : Q(described.caption);
        // Text is read by the widget's type; the label test comes before the button test. A widget
        // of any other type gives empty text, so its description must carry no caption unless it
        // is picture-only.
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
        // The controller completes the domain label at the window's creation.
        if (described.id == Control::DomainLabel)
            expected += QStringLiteral("tivanet.ru");
        // The domain label's expected text is its caption followed by "tivanet.ru", filled in by
        // the controller when the window is made.
        EXPECT_EQ(text, expected);
        // A negative tab index in the description means "not reached by Tab"; any other value must
        // leave the widget focusable.
        EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, described.tab >= 0);
        if (described.picture != window::Picture::None) {
            // A described picture belongs to a button, so the cast is taken as given. Icons are
            // compared as 16x16 images with the shared picture.
            EXPECT_EQ(imageOf(qobject_cast<QAbstractButton*>(widget)->icon()), imageOf(PictureIcon(described.picture)));
        }
        if (described.labelFor != Control::None) {
            // labelFor makes the label the buddy of its edit, so the label's mnemonic moves focus
            // to that control.
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->buddy(), controlOf(window, described.labelFor));
        }
    }

    // The state of a freshly made window: autostart unmarked, a PIN of at most 16 characters, an
    // editable list of amounts with the first one chosen, and the password hidden.
    EXPECT_FALSE(controlOf<QCheckBox>(window, Control::AutostartBox)->isChecked());
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::PinEdit)->maxLength(), 16);
    auto* amounts = controlOf<QComboBox>(window, Control::PromisedAmountBox);
    EXPECT_TRUE(amounts->isEditable());
    QStringList items;
    for (int i = 0; i < amounts->count(); ++i)
        items << amounts->itemText(i);
    EXPECT_EQ(items, QStringList({"2", "4", "6", "8", "10"}));
    EXPECT_EQ(amounts->currentIndex(), 0);
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::PasswordEdit)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(controlOf<QPushButton>(window, Control::HideButton)->icon().isNull());
    EXPECT_FALSE(controlOf<QPushButton>(window, Control::ExitButton)->icon().isNull());
    // The picture-only exit button is named for assistive technology by what it does.
    EXPECT_EQ(controlOf<QPushButton>(window, Control::ExitButton)->accessibleName(), QStringLiteral("Выход (Выгрузить)"));
    EXPECT_EQ(controlOf<QPushButton>(window, Control::ExitButton)->toolTip(), QStringLiteral("Выход (Выгрузить)"));
}

// Every static text, check box, button and group title fits the room the design gives it,
// in the window's fonts as Qt lays them out here (its font metrics and style). The same test
// runs at scale 2 (test_main_window_scale2, QT_SCALE_FACTOR=2), where the text is shaped
// for twice the pixels.
TEST_F(MainWindowTest, EveryCaptionFitsItsControl)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // The window's ratio must equal QT_SCALE_FACTOR (1 when unset), so the measurements really
    // were taken at the scale this run claims.
    EXPECT_EQ(window.devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    int measured = 0;
    // The main window's and the new account dialog's.
    NewAccountDialog dialog(&window);
    std::vector<std::pair<const window::ControlDescription*, QWidget*>> controls;
    for (const window::ControlDescription& described : window::kMainWindow.controls)
        controls.emplace_back(&described, controlOf(window, described.id));
    for (const window::ControlDescription& described : window::kNewAccountDialog.controls)
        controls.emplace_back(&described, controlOf(dialog, described.id));
    for (const auto& [control, widget] : controls) {
        const window::ControlDescription& described = *control;
        // Polishing applies the style and the font before sizeHint is asked. Without it the hint
        // could be measured in a default font.
        widget->ensurePolished();
        int needed = 0;
        // Labels and check boxes need their size hint's width, and buttons need it unless they
        // show only a picture. Edits, combo boxes and other kinds give zero and are skipped.
        switch (described.kind) {
        case window::Kind::Label:
        case window::Kind::CheckBox:
            needed = widget->sizeHint().width();
            break;
        case window::Kind::Button:
            if (!described.pictureOnly)
                needed = widget->sizeHint().width();
            break;
        case window::Kind::GroupBox: {
            // The title where the style puts it (in the frame's top edge), with as much room on
            // its right as on its left.
            auto* box = qobject_cast<QGroupBox*>(widget);
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.textAlignment = box->alignment();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            // The title's right edge plus as much again as its left margin. For a title spanning x
            // 8 to 57 the box needs 57 + 1 + 8 = 66 pixels.
            needed = title.right() + 1 + title.left();
            break;
        }
        default:
            break;
        }
        if (needed == 0)
            continue;
        ++measured;
        EXPECT_LE(needed, described.place.width)
            << described.name << " \"" << Q(described.caption).toStdString() << "\" needs " << needed << " px";
    }
    // Guards against the loop skipping every control (for example if all kinds fell to default),
    // which would make the test pass having measured nothing.
    EXPECT_GE(measured, 10);
}

TEST_F(MainWindowTest, TabOrderFollowsTheDesign)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    QList<QWidget*> expected;
    for (const window::ControlDescription* described : window::tabOrder(window::kMainWindow))
        expected << controlOf(window, described->id);
    ASSERT_EQ(expected.size(), 13); // the accounts' row: its combo box and two buttons
    QList<QWidget*> chain;
    QWidget* first = expected.first();
    QWidget* w = first;
    // The focus chain is circular: the walk starts at the first described control and stops on
    // returning to it. The cap of 40 ends it should the chain never come back.
    do {
        // Named controls only: an editable combo box's inner line edit is part of it.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            chain << w;
        w = w->nextInFocusChain();
    } while (w != first && chain.size() < 40);
    // Equality also rules out extra named controls in the chain and a different starting control.
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowTest, WindowIsFixedAlwaysOnTopWithoutCaptionButtons)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    EXPECT_EQ(window.size(), QSize(window::kMainWindow.client.width, window::kMainWindow.client.height));
    // Equal minimum and maximum sizes keep the window at its described size.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    // CustomizeWindowHint with only the title hint gives a caption without the system menu and
    // without close, minimise or maximise buttons.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint));
    // The window delivers right clicks to the program's own menu; the edits keep Qt's standard
    // edit menu.
    EXPECT_EQ(window.contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::LoginEdit)->contextMenuPolicy(), Qt::DefaultContextMenu) << "edits keep their own menu";
}

TEST_F(MainWindowTest, CaptionCarriesTheExecutablesVersion)
{
    // A copy of the built program keeps its version section.
    const QString copy = m_dir.filePath(QStringLiteral("Saldomon"));
    // The copy sits in the fresh folder, so the program folder is the temporary one while the
    // version still comes from the built executable.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SALDOMON_EXECUTABLE), copy));
    {
        auto program = makeProgram(copy);
        EXPECT_EQ(program->window().windowTitle(),
                  QString::fromUtf8("Программа слежения за балансом Tivanet.  Версия " SALDOMON_PROJECT_VERSION));
        // The program folder ends with a slash, so file names can be appended to it directly.
        EXPECT_EQ(Q(program->controller().programFolder()), m_dir.path() + QLatin1Char('/'));
        EXPECT_EQ(Q(program->controller().programTitle()), QStringLiteral("Saldomon"));
    }
    // Without a readable version the caption ends in the bare suffix.
    auto program = makeProgram(m_dir.filePath(QStringLiteral("SALDOMON.bin")));
    EXPECT_EQ(program->window().windowTitle(), QStringLiteral("Программа слежения за балансом Tivanet.  Версия "));
    EXPECT_EQ(Q(program->controller().programTitle()), QStringLiteral("Saldomon"));
}

TEST_F(MainWindowTest, MenusShareOneActionPerCommandWithItsPicture)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // Records the action seen for each command, so the same command in another menu can be checked
    // to reuse the very object.
    std::map<window::Command, QAction*> seen;
    for (const window::MenuDescription& described : window::kMainWindow.menus) {
        SCOPED_TRACE(std::string(described.name));
        QMenu* menu = menuOf(window, described.id);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), Q(described.name));
        QList<QAction*> items;
        // Separators are dropped, so the remaining items line up one for one with the described
        // items.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << a;
        ASSERT_EQ(items.size(), qsizetype(described.items.size()));
        for (std::size_t i = 0; i < described.items.size(); ++i) {
            const window::CommandDescription& command = window::describe(described.items[i].command);
            QAction* a = items[qsizetype(i)];
            EXPECT_EQ(a->objectName(), Q(command.name) + QStringLiteral("Action"));
            EXPECT_EQ(a->text(), Q(command.caption));
            EXPECT_EQ(a, actionOf(window, command.id));
            // The very same action wherever the command is offered.
            if (seen.count(command.id)) {
                EXPECT_EQ(seen[command.id], a) << std::string(command.name);
            }
            seen[command.id] = a;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_TRUE(a->isIconVisibleInMenu()) << a->objectName().toStdString();
            EXPECT_EQ(imageOf(a->icon()), imageOf(PictureIcon(command.picture)));
        }
    }
    // The tray icon's context menu is the described tray menu itself, not a copy.
    EXPECT_EQ(trayIconOf(window)->contextMenu(), menuOf(window, window::Menu::Tray));
    // These counts are of all actions, separators included, so they also fix how many separators
    // each menu has.
    EXPECT_EQ(menuOf(window, window::Menu::Tray)->actions().size(), 5);
    EXPECT_EQ(menuOf(window, window::Menu::Window)->actions().size(), 7);

    // One picture per command wherever the command is offered.
    const QImage hide = imageOf(controlOf<QPushButton>(window, Control::HideButton)->icon());
    EXPECT_EQ(imageOf(actionOf(window, Command::Hide)->icon()), hide);
    const QImage exit = imageOf(controlOf<QPushButton>(window, Control::ExitButton)->icon());
    EXPECT_EQ(imageOf(actionOf(window, Command::Exit)->icon()), exit);
    // ... and a picture of its own for every other command.
    const QList<QImage> own = {hide, exit, imageOf(actionOf(window, Command::CheckBalance)->icon()),
                               imageOf(actionOf(window, Command::Show)->icon()), imageOf(actionOf(window, Command::About)->icon()),
                               imageOf(actionOf(window, Command::Help)->icon())};
    // Every pair of the six pictures is compared, so no two commands share a picture.
    for (int i = 0; i < own.size(); ++i)
        for (int j = i + 1; j < own.size(); ++j)
            EXPECT_NE(own[i], own[j]) << i << " vs " << j;
}

TEST_F(MainWindowTest, PicturesHaveTheirSizes)
{
    for (const Picture p : {Picture::Hide, Picture::Exit, Picture::Check, Picture::Show, Picture::About,
                            Picture::Help, Picture::History}) {
        EXPECT_EQ(PicturePixmap(p).size(), QSize(16, 16));
        // allGray is false once any pixel has colour, so a greyed or blank picture fails here.
        EXPECT_FALSE(PicturePixmap(p).toImage().allGray()) << "a coloured picture";
    }
    // The portal picture alone is narrower: 14 pixels wide, 16 high.
    EXPECT_EQ(PicturePixmap(Picture::Portal).size(), QSize(14, 16));
    // Each listed size must be one the icon really has, and asking for it returns that exact size.
    const QIcon icon = ProgramIcon();
    for (const int side : {16, 24, 32, 48}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
        EXPECT_EQ(icon.pixmap(QSize(side, side)).size(), QSize(side, side));
    }
}

TEST_F(MainWindowTest, PicturesAreDrawnForHighDensityScreens)
{
    // At a device pixel ratio of 2 a picture is the SVG drawn at twice the pixels, not the
    // small one enlarged; the same for the program icon of the window and the tray.
    for (const Picture p : {Picture::Hide, Picture::Exit, Picture::Check, Picture::Show, Picture::About,
                            Picture::Help, Picture::Portal, Picture::History}) {
        // Asked for at ratio 2, the icon gives a pixmap of twice the logical size that matches the
        // picture drawn for ratio 2 pixel for pixel.
        const QPixmap sharp = PictureIcon(p).pixmap(PictureSize(p), 2.0);
        EXPECT_EQ(sharp.size(), PictureSize(p) * 2);
        EXPECT_EQ(sharp.toImage().convertToFormat(QImage::Format_ARGB32),
                  PicturePixmap(p, 2).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    const QIcon icon = ProgramIcon();
    for (const int side : {32, 48, 64, 96})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
    // 22 is not among the sizes checked above, yet at ratio 2 it still comes out 44 pixels square.
    EXPECT_EQ(icon.pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    EXPECT_EQ(icon.pixmap(QSize(48, 48), 2.0).size(), QSize(96, 96));
}

TEST_F(MainWindowTest, PasswordFieldShowsHashes)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    controlOf<QLineEdit>(window, Control::PasswordEdit)->setText(QStringLiteral("пароль1"));
    // Each character shows as "#": "пароль1" has seven characters, so seven hashes. The view still
    // returns the real text.
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::PasswordEdit)->displayText(), QStringLiteral("#######"));
    EXPECT_EQ(Q(window.views().password()), QStringLiteral("пароль1"));
}

TEST_F(MainWindowTest, ShowAndHideCommandsChangeOnlyVisibility)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // Running the message loop shows the window and puts focus on the PIN edit.
    program->runMessageLoop();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.focusWidget(), controlOf<QLineEdit>(window, Control::PinEdit));

    controlOf<QLineEdit>(window, Control::PinEdit)->setText(QStringLiteral("1234"));
    actionOf(window, Command::Hide)->trigger();
    EXPECT_FALSE(window.isVisible());
    actionOf(window, Command::Hide)->trigger(); // hiding a hidden window changes nothing
    EXPECT_FALSE(window.isVisible());
    actionOf(window, Command::Show)->trigger();
    EXPECT_TRUE(window.isVisible());
    // The PIN typed before hiding is selected when the window shows again, so the next keystroke
    // replaces it.
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::PinEdit)->selectedText(), QStringLiteral("1234")) << "every showing selects the PIN";
    controlOf<QPushButton>(window, Control::HideButton)->click();
    EXPECT_FALSE(window.isVisible());
    // A tray click toggles: it shows a hidden window and hides a shown one.
    window.sequence().trayClicked();
    EXPECT_TRUE(window.isVisible());
    window.sequence().trayClicked();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, StartUpPlacementHidesDocksAndShowsTheTrayIcon)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // Both timers run from the window's creation: the dock timer at half a second, the check timer
    // at five seconds until the first check moves it on.
    EXPECT_TRUE(dockTimerOf(window).isActive());
    EXPECT_TRUE(window.checkTimer().isRunning());
    EXPECT_EQ(dockTimerOf(window).interval(), 500);
    EXPECT_EQ(window.checkTimer().interval(), 5000);
    EXPECT_EQ(window.checkTimer().timer().objectName(), QStringLiteral("checkTimer"));

    // A tick that falls into a slow start-up, before the message loop, does not cut the
    // showing short: the window gets its half second once it is shown.
    window.sequence().dockTimerFired();
    EXPECT_FALSE(trayIconOf(window)->isVisible());
    program->runMessageLoop();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(dockTimerOf(window).isActive());
    {
        QEventLoop loop;
        // Queued, so the loop ends only after the timeout has reached the receivers connected
        // directly, the window's own docking handler among them. The ten-second shot ends the wait
        // if no tick comes.
        QObject::connect(&dockTimerOf(window), &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // After docking the window is hidden, the dock timer has stopped and the tray icon shows the
    // program's name.
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(dockTimerOf(window).isActive());
    EXPECT_TRUE(trayIconOf(window)->isVisible());
    EXPECT_EQ(trayIconOf(window)->toolTip(), QStringLiteral("Saldomon"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    actionOf(window, Command::Show)->trigger();
    // The docked place is worked out from the screen's size and the window's frame, not from the
    // client size.
    const controller::ScreenPoint docked =
        controller::dockedPosition(controller::ScreenSize{screen.width(), screen.height()},
                       controller::ScreenSize{window.frameGeometry().width(), window.frameGeometry().height()});
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(docked.x, docked.y));
}

TEST_F(MainWindowTest, WithoutATrayTheWindowGoesToTheTaskBarAndClosingKeepsTheProgram)
{
    m_trays.current = TrayKind::None;
    auto program = makeProgram();
    MainWindow& window = program->window();
    // Without a tray no tray icon or status item is made at all.
    EXPECT_EQ(trayIconOf(window), nullptr) << "no tray in use";
    EXPECT_EQ(statusItemOf(window), nullptr);
    // With no tray the caption keeps close and minimise, so the user can still reach the window
    // from the task bar.
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    program->runMessageLoop();
    // Docking without a tray minimises instead of hiding, so the window stays reachable.
    window.sequence().dockTimerFired();
    EXPECT_TRUE(window.isVisible()) << "never hidden into nothing";
    EXPECT_TRUE(window.isMinimized());
    EXPECT_EQ(trayIconOf(window), nullptr);
    EXPECT_EQ(statusItemOf(window), nullptr);

    // Shown again; "Свернуть" and the window menu's "Скрыть" minimise it.
    window.sequence().command(Command::Show);
    EXPECT_FALSE(window.isMinimized());
    controlOf<QPushButton>(window, Control::HideButton)->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    window.sequence().command(Command::Show);
    actionOf(window, Command::Hide)->trigger();
    EXPECT_TRUE(window.isMinimized());

    // Closing the window (its caption's close button): minimised, the program runs on and
    // nothing is written.
    window.sequence().command(Command::Show);
    // close() returns false: the close is refused and only minimises, and settings.ini stays
    // unwritten.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(settingsText().isEmpty());

    // "Выход (Выгрузить)" ends it, the settings written.
    controlOf<QLineEdit>(window, Control::LoginEdit)->setText(QStringLiteral("ivanov"));
    // Only the Exit command ends the program here, writing the settings with the login typed just
    // before.
    actionOf(window, Command::Exit)->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(settingsText().contains(QStringLiteral("Логин=ivanov"))) << settingsText().toStdString();
}

TEST_F(MainWindowTest, ATrayThatComesTakesTheWindowAndOneThatGoesGivesItBack)
{
    m_trays.current = TrayKind::None;
    auto program = makeProgram();
    MainWindow& window = program->window();
    program->runMessageLoop();
    window.sequence().dockTimerFired();
    ASSERT_TRUE(window.isMinimized());

    // An X11 tray appears: the icon shows, the window goes into it, the caption loses its
    // buttons; a tray click shows the window at the docked place.
    m_trays.set(TrayKind::XEmbed);
    ASSERT_NE(trayIconOf(window), nullptr);
    EXPECT_TRUE(trayIconOf(window)->isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    window.sequence().trayClicked();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    window.sequence().trayClicked();
    EXPECT_FALSE(window.isVisible());

    // It goes away: the window waits in the task bar again, the icon is hidden.
    m_trays.set(TrayKind::None);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(trayIconOf(window)->isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);

    // A StatusNotifierItem host: the program's own item, with the tray menu and the hint.
    m_trays.set(TrayKind::StatusNotifier);
    ASSERT_NE(statusItemOf(window), nullptr);
    EXPECT_TRUE(statusItemOf(window)->isVisible());
    EXPECT_FALSE(trayIconOf(window)->isVisible());
    EXPECT_EQ(statusItemOf(window)->menu(), menuOf(window, window::Menu::Tray));
    EXPECT_EQ(statusItemOf(window)->toolTip(), QStringLiteral("Saldomon"));
    // The status item's tool tip follows the tray hint, with each lone CR turned into a line feed.
    window.views().setTrayHint(u"Баланс:\r5 рублей");
    EXPECT_EQ(statusItemOf(window)->toolTip(), QStringLiteral("Баланс:\n5 рублей"));
    EXPECT_FALSE(window.isVisible());
    statusItemOf(window)->activate(); // the host's left click
    EXPECT_TRUE(window.isVisible());
    statusItemOf(window)->activate();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, ATrayChangeBeforeDockingOnlyChangesTheCaption)
{
    m_trays.current = TrayKind::None;
    auto program = makeProgram();
    MainWindow& window = program->window();
    program->runMessageLoop();
    // The tray arrives before the dock timer has fired: the window stays shown and the icon waits
    // for docking.
    m_trays.set(TrayKind::XEmbed);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(trayIconOf(window)->isVisible()) << "the icon comes with docking";
    window.sequence().dockTimerFired();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(trayIconOf(window)->isVisible());
}

TEST_F(MainWindowTest, NoticesGoToTheServiceOrTheTrayOrTheProgramsOwnBalloon)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    program->runMessageLoop();
    window.sequence().dockTimerFired();

    // A notification service takes every notice, lone CRs as line breaks.
    m_notices.present = true;
    window.views().showNotice(u"Пополнение баланса: 100 р.\rБаланс составил: 223,45 р.\rБлагодарим Вас!", 10000);
    EXPECT_EQ(m_notices.texts,
              QStringList({QStringLiteral("Пополнение баланса: 100 р.\nБаланс составил: 223,45 р.\nБлагодарим Вас!")}));
    EXPECT_EQ(m_notices.timeouts, QList<int>({10000}));
    EXPECT_EQ(balloonOf(window), nullptr);

    // None, with an X11 tray: Qt's balloon at the icon, not the program's own.
    m_notices.present = false;
    window.views().showNotice(u"Ваш баланс 1 р.\rРекомендуется ПОПОЛНИТЬ ЕГО.", 10000);
    EXPECT_EQ(m_notices.texts.size(), 1);
    EXPECT_EQ(balloonOf(window), nullptr);

    // Neither service nor a tray with balloons: the program's own balloon, which closes
    // after its time-out.
    m_trays.set(TrayKind::None);
    // A 200 ms time-out keeps the wait short: spinUntil runs the event loop until the balloon has
    // closed itself.
    window.views().showNotice(u"Ваш баланс 1 р.\rРекомендуется ПОПОЛНИТЬ ЕГО.", 200);
    ASSERT_NE(balloonOf(window), nullptr);
    EXPECT_TRUE(balloonOf(window)->isVisible());
    EXPECT_EQ(balloonOf(window)->text(), QStringLiteral("Ваш баланс 1 р.\nРекомендуется ПОПОЛНИТЬ ЕГО."));
    EXPECT_TRUE(spinUntil([&] { return !balloonOf(window)->isVisible(); }));

    // A service that refuses a notice leaves it to the balloon.
    m_notices.present = true;
    m_notices.refuses = true;
    // The refusing service is still asked, so two texts are recorded, and its onFailure shows the
    // balloon before showNotice returns.
    window.views().showNotice(u"Ваш баланс 2 р.", 10000);
    EXPECT_EQ(m_notices.texts.size(), 2);
    EXPECT_TRUE(balloonOf(window)->isVisible());
    EXPECT_EQ(balloonOf(window)->text(), QStringLiteral("Ваш баланс 2 р."));
}

TEST_F(MainWindowTest, NoticeBalloonStandsInTheBottomRightCorner)
{
    // The balloon stands 8 pixels in from the bottom right: 1280 - 300 - 8 = 972 and 800 - 60 - 8
    // = 732. The second area starts at y 32 but still ends at 800, so the point is the same.
    EXPECT_EQ(NoticeBalloon::placeIn(QRect(0, 0, 1280, 800), QSize(300, 60)), QPoint(972, 732));
    EXPECT_EQ(NoticeBalloon::placeIn(QRect(0, 32, 1280, 768), QSize(300, 60)), QPoint(972, 732));
}

TEST_F(MainWindowTest, ASecondStartDuringStartUpKeepsTheWindowShown)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // A request to show that comes before the loop is kept: after docking the window stays
    // visible, while the tray icon appears as usual.
    window.sequence().secondStart(); // asked before the message loop: the loop shows it anyway
    program->runMessageLoop();
    window.sequence().dockTimerFired();
    EXPECT_TRUE(window.isVisible()) << "the user asked for the window";
    EXPECT_TRUE(trayIconOf(window)->isVisible());
    // Once hidden in the running program, a second start shows the window at once.
    window.sequence().command(Command::Hide);
    window.sequence().secondStart(); // once running: shown at once
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, ACheckTickDuringStartUpRunsOnceTheLoopRuns)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    // The secret store's wait at start-up runs an event loop: a tick may come before the
    // window is shown. It is held, and runs from the message loop right after.
    window.sequence().checkDue(controller::CheckCause::Timer);
    EXPECT_EQ(window.checkTimer().interval(), 5000) << "held";
    program->runMessageLoop();
    EXPECT_EQ(window.checkTimer().interval(), 5000) << "not inside the showing";
    // Polls until the check has run, seen as the timer leaving its five-second interval. Ten
    // seconds at most.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window.checkTimer().interval() != 5000)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // 3600000 ms is one hour.
    EXPECT_EQ(window.checkTimer().interval(), 3600000) << "the held tick switched to the check period";
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST_F(MainWindowTest, AboutAndHelpGoToPlainMessageBoxes)
{
    auto program = makeProgram();
    actionOf(program->window(), Command::About)->trigger();
    actionOf(program->window(), Command::Help)->trigger();
    // Both commands go to plain message boxes, in the order triggered. Only the help box carries a
    // note.
    ASSERT_EQ(m_dialogs.messages.size(), 2u);
    EXPECT_EQ(m_dialogs.messages[0], controller::aboutText());
    EXPECT_EQ(m_dialogs.messages[1], controller::helpText());
    ASSERT_EQ(m_dialogs.notes.size(), 1u) << "the help box's note";
    // The note names the log file in the program's folder, the fresh temporary one.
    EXPECT_TRUE(Q(m_dialogs.notes[0]).endsWith(m_dir.path() + QStringLiteral("/Saldomon.log"))) << Utf8(m_dialogs.notes[0]);
}

TEST_F(MainWindowTest, ClosingWritesTheSettings)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    program->runMessageLoop();
    controlOf<QLineEdit>(window, Control::LoginEdit)->setText(QStringLiteral("ivanov"));
    controlOf<QLineEdit>(window, Control::PasswordEdit)->setText(QStringLiteral("secret"));
    // A successful close returns true and hides the window; the login goes to settings.ini.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(settingsText().contains(QStringLiteral("Логин=ivanov"))) << settingsText().toStdString();
    // The password never reaches the ini file; it goes to the secret store alone.
    EXPECT_FALSE(settingsText().contains(QStringLiteral("secret")));
    EXPECT_EQ(m_store.stored, u"secret");
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST_F(MainWindowTest, AFailedSettingsWriteKeepsTheProgramRunning)
{
    // The executable "lives" in a folder that does not exist, so settings.ini cannot be
    // written there (no permissions involved).
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    auto program = makeProgram(folder + QStringLiteral("/Saldomon"));
    MainWindow& window = program->window();
    program->runMessageLoop();
    // Three ways to end the program are tried in turn: the exit button, the Exit command and
    // closing the window. Each one fails to write settings.ini and leaves the window shown.
    controlOf<QPushButton>(window, Control::ExitButton)->click();
    EXPECT_TRUE(window.isVisible());
    actionOf(window, Command::Exit)->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // The default error display: the failure's message with a period after it.
    ASSERT_EQ(m_dialogs.errors.size(), 3u);
    // The failure's text with a period added. The first and third reports are compared; the second
    // is not checked.
    EXPECT_EQ(Q(m_dialogs.errors[0]), QStringLiteral("Unable to write to ") + folder + QStringLiteral("/settings.ini."));
    EXPECT_EQ(m_dialogs.errors[2], m_dialogs.errors[0]);
}

TEST_F(MainWindowTest, APasswordTheStoreRefusedIsReportedOnceAndTheCloseGoesOn)
{
    m_store.writable = false;
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    auto program = makeProgram(folder + QStringLiteral("/Saldomon"));
    program->runMessageLoop();
    controlOf<QLineEdit>(program->window(), Control::PasswordEdit)->setText(QStringLiteral("secret"));
    // The password store is written at each close before settings.ini fails, so two closes make
    // two writes but one message.
    EXPECT_FALSE(program->window().close()) << "the folder is missing: the close fails after the store";
    EXPECT_FALSE(program->window().close());
    EXPECT_EQ(m_store.writes, 2);
    EXPECT_EQ(m_dialogs.messages.size(), 1u) << "told once";
    ASSERT_FALSE(m_dialogs.messages.empty());
    EXPECT_TRUE(Q(m_dialogs.messages[0]).contains(QStringLiteral("Пароль не сохранён")));

    m_dialogs.messages.clear();
    // The new program lives in the existing fresh folder, so settings.ini can be written there.
    // The store still refuses, and this program tells of it once again.
    auto writable = makeProgram();
    controlOf<QLineEdit>(writable->window(), Control::PasswordEdit)->setText(QStringLiteral("secret"));
    EXPECT_TRUE(writable->window().close());
    EXPECT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_FALSE(settingsText().isEmpty()) << "the rest of the settings is written all the same";
}

TEST_F(MainWindowTest, AutostartBoxAddsRemovesAndClearsAFailedAdd)
{
    // The variable is saved so the end of the test can put back its earlier state, unset or set.
    const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
    auto program = makeProgram();
    MainWindow& window = program->window();
    const QString config = m_dir.filePath(QStringLiteral("xdg"));
    ASSERT_TRUE(QDir().mkpath(config));
    // Set after the program is made: the test expects the entry under this folder's autostart
    // folder once the box is clicked.
    qputenv("XDG_CONFIG_DIRS", config.toUtf8());
    const QString entry = config + QStringLiteral("/autostart/Saldomon.desktop");

    controlOf<QCheckBox>(window, Control::AutostartBox)->click();
    EXPECT_TRUE(controlOf<QCheckBox>(window, Control::AutostartBox)->isChecked());
    EXPECT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The entry names the program's executable path in the fresh folder.
    EXPECT_TRUE(file.readAll().contains((m_dir.path() + QStringLiteral("/Saldomon")).toUtf8()));
    file.close();

    // A second click takes the mark off and removes the entry file.
    controlOf<QCheckBox>(window, Control::AutostartBox)->click();
    EXPECT_FALSE(controlOf<QCheckBox>(window, Control::AutostartBox)->isChecked());
    EXPECT_FALSE(QFile::exists(entry));

    // A folder below a plain file can never be made: the add fails.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file as the configuration folder: the autostart folder below it can never be
    // created.
    qputenv("XDG_CONFIG_DIRS", blocker.fileName().toUtf8());
    controlOf<QCheckBox>(window, Control::AutostartBox)->click();
    EXPECT_FALSE(controlOf<QCheckBox>(window, Control::AutostartBox)->isChecked()) << "the mark never claims an entry that does not exist";
    // The failed add leaves the box unmarked and reports exactly one error.
    EXPECT_EQ(m_dialogs.errors, std::vector<std::u16string>({u"Failed to set data for 'Saldomon'"}));

    if (savedDirs.isNull())
        qunsetenv("XDG_CONFIG_DIRS");
    else
        qputenv("XDG_CONFIG_DIRS", savedDirs);
}

TEST_F(MainWindowTest, WindowServesTheViews)
{
    auto program = makeProgram();
    MainWindow& window = program->window();
    window.views().setStatus(u"Готово.");
    EXPECT_EQ(window.views().status(), u"Готово.");
    EXPECT_EQ(controlOf<QStatusBar>(window, Control::StatusBar)->currentMessage(), QStringLiteral("Готово."));
    window.views().setBalanceLabel(u"1 234,50");
    EXPECT_EQ(controlOf<QLabel>(window, Control::BalanceLabel)->text(), QStringLiteral("1 234,50"));
    // The label widens with its text beyond the description's width; only the top-left corner is
    // fixed for such labels.
    EXPECT_GT(controlOf<QLabel>(window, Control::BalanceLabel)->width(), 11) << "the balance label grows with its text";
    window.views().setTrayHint(u"Баланс:\r5 рублей");
    EXPECT_EQ(trayIconOf(window)->toolTip(), QStringLiteral("Баланс:\n5 рублей")) << "a lone CR breaks the line";
    // Disabling one operation button leaves the others as they were.
    window.views().setButtonEnabled(portal::OperationsView::Button::ActivateCard, false);
    EXPECT_FALSE(controlOf<QPushButton>(window, Control::ActivateCardButton)->isEnabled());
    EXPECT_TRUE(controlOf<QPushButton>(window, Control::ClaimPaymentButton)->isEnabled());
    // Index 4 of the list 2, 4, 6, 8, 10 is "10".
    controlOf<QComboBox>(window, Control::PromisedAmountBox)->setCurrentIndex(4);
    EXPECT_EQ(window.views().amountText(), u"10");
    controlOf<QLineEdit>(window, Control::PinEdit)->setText(QStringLiteral("ABCD"));
    EXPECT_EQ(window.views().pinText(), u"ABCD");
    window.views().setLogin(u"demo");
    EXPECT_EQ(window.views().login(), u"demo");
    window.views().setAutoUpdate(true);
    EXPECT_TRUE(window.views().autoUpdateChecked());
    window.views().setDomainText(u"@example.org");
    EXPECT_EQ(controlOf<QLabel>(window, Control::DomainLabel)->text(), QStringLiteral("@example.org"));
    // The mark alone: the box's click handler (the autostart entry) does not run.
    window.views().setAutostartMark(true);
    EXPECT_TRUE(controlOf<QCheckBox>(window, Control::AutostartBox)->isChecked());
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST_F(MainWindowTest, TheAccountBoxListsTheAccountsAndTheUsersChoiceSwitchesTheWindow)
{
    QFile settings(m_dir.filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The first section's account shows under its login. The second shows under its name "Дача",
    // and its password is taken from the account store by the login "petrov".
    settings.write(QStringLiteral("[Настройки]\r\nЛогин=ivanov\r\n[Аккаунт 2]\r\nЛогин=petrov\r\nНазвание=Дача\r\n")
                       .toUtf8());
    settings.close();
    m_accountStores.entries[u"petrov"].stored = u"pe-pass";
    auto program = makeProgram();
    MainWindow& window = program->window();
    // Loading the settings fills the account box.
    program->loadSettings();

    auto* box = controlOf<QComboBox>(window, Control::AccountBox);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("ivanov"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Дача"));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_FALSE(box->isEditable());
    // The first account can never be removed, so the remove button is off while it is chosen.
    EXPECT_FALSE(controlOf<QPushButton>(window, Control::RemoveAccountButton)->isEnabled()) << "the first stays";

    // The user's choice (activated; the program's own setCurrentIndex runs no command).
    box->setCurrentIndex(1);
    // setCurrentIndex alone switches no account: the login edit still holds the first account's
    // login.
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::LoginEdit)->text(), QStringLiteral("ivanov"));
    // activated is what a user's choice emits; it switches the login and password and enables
    // removing.
    emit box->activated(1);
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::LoginEdit)->text(), QStringLiteral("petrov"));
    EXPECT_EQ(controlOf<QLineEdit>(window, Control::PasswordEdit)->text(), QStringLiteral("pe-pass"));
    EXPECT_TRUE(controlOf<QPushButton>(window, Control::RemoveAccountButton)->isEnabled());
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST(NewAccountDialogTest, BuiltFromItsDescriptionAnsweredByItsButtons)
{
    // Runs once accepted and once cancelled; the fields read back the same either way.
    for (const bool accepted : {true, false}) {
        NewAccountDialog dialog;
        EXPECT_EQ(dialog.objectName(), QStringLiteral("newAccountDialog"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Новый аккаунт"));
        EXPECT_EQ(dialog.size(), QSize(window::kNewAccountDialog.client.width, window::kNewAccountDialog.client.height));
        for (const window::ControlDescription& described : window::kNewAccountDialog.controls) {
            QWidget* widget = child<QWidget>(&dialog, described.name.data());
            ASSERT_NE(widget, nullptr) << described.name;
            // Only the top-left corner of each control is checked.
            EXPECT_EQ(widget->geometry().topLeft(), QPoint(described.place.left, described.place.top)) << described.name;
        }
        child<QLineEdit>(&dialog, "newAccountNameEdit")->setText(QStringLiteral("Дача"));
        child<QLineEdit>(&dialog, "newAccountLoginEdit")->setText(QStringLiteral("petrov"));
        child<QLineEdit>(&dialog, "newAccountPasswordEdit")->setText(QStringLiteral("pe-pass"));
        EXPECT_EQ(child<QLineEdit>(&dialog, "newAccountPasswordEdit")->echoMode(), QLineEdit::Password);
        // The name of a new account is at most 20 characters.
        EXPECT_EQ(child<QLineEdit>(&dialog, "newAccountNameEdit")->maxLength(), 20);
        // As the default button, accept answers Enter in any of the edits.
        EXPECT_TRUE(child<QPushButton>(&dialog, "newAccountAcceptButton")->isDefault()) << "Enter answers it";
        child<QPushButton>(&dialog, accepted ? "newAccountAcceptButton" : "newAccountCancelButton")->click();
        EXPECT_EQ(dialog.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.fields(), (NewAccountFields{u"Дача", u"petrov", u"pe-pass"}));
    }
}

TEST(SingleInstanceTest, ASecondStartAsksTheFirstAndALockDiesWithItsHolder)
{
    QTemporaryDir runtime;
    int shown = 0;
    // The first instance listens on a socket file in the given runtime folder.
    auto first = std::make_unique<SingleInstance>(QStringLiteral("saldomon"), runtime.path());
    ASSERT_TRUE(first->isFirst());
    EXPECT_TRUE(QFile::exists(first->socketPath()));

    // A request before the handler is set runs it once the handler comes.
    SingleInstance second(QStringLiteral("saldomon"), runtime.path());
    EXPECT_FALSE(second.isFirst());
    std::atomic<bool> answered{false};
    // Asked from another thread, because the first instance answers from this thread's event loop,
    // which spinUntil keeps running.
    std::thread asking([&] { answered = second.askFirstToShow(5000); });
    EXPECT_TRUE(spinUntil([&] { return answered.load(); }));
    asking.join();
    // The request came before there was a handler; setting the handler runs it at once for the
    // held request.
    first->setShowHandler([&] { ++shown; });
    EXPECT_EQ(shown, 1);

    answered = false;
    // A temporary second instance asks again; with the handler in place the show comes while the
    // loop runs.
    std::thread again([&] { answered = SingleInstance(QStringLiteral("saldomon"), runtime.path()).askFirstToShow(5000); });
    EXPECT_TRUE(spinUntil([&] { return answered && shown == 2; }));
    again.join();

    // The first one gone: the next start is first again, whatever file was left.
    first.reset();
    SingleInstance next(QStringLiteral("saldomon"), runtime.path());
    EXPECT_TRUE(next.isFirst());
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
    // Zero, negative and too large intervals, INT_MAX + 1 and 4294967 * 1000 among them, leave the
    // timer stopped but kept as set. INT_MAX milliseconds still runs.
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
    // The inner QTimer is restarted at one second, so a restart by setInterval would show up as
    // 60000 again.
    timer.timer().start(1000); // pretend 59 s have passed
    // The same interval leaves the running count alone; a new one restarts the timer with it.
    timer.setInterval(60000);
    EXPECT_EQ(timer.timer().interval(), 1000);
    timer.setInterval(3600000);
    EXPECT_EQ(timer.timer().interval(), 3600000);
    // No tick came: the smallest interval that ran was a second, and no event loop ran here.
    EXPECT_EQ(ticks, 0);
}

TEST(QtUiTest, LoneCarriageReturnsBreakLinesOnScreen)
{
    // A lone CR and a CR LF each become one line feed; a line feed stays as it is.
    EXPECT_EQ(DisplayText(u"a\rb\r\nc\nd"), QStringLiteral("a\nb\nc\nd"));
    // The help text shows on four lines and the about text on five.
    EXPECT_EQ(DisplayText(controller::helpText()).count(QLatin1Char('\n')), 3);
    EXPECT_EQ(DisplayText(controller::aboutText()).count(QLatin1Char('\n')), 4);
}

TEST(QtUiTest, SchedulerCallsLaterFromTheEventLoop)
{
    QtScheduler scheduler;
    bool called = false;
    // Even a zero delay runs nothing inside callLater. The call comes from the event loop, run
    // here for 50 ms.
    scheduler.callLater(std::chrono::milliseconds(0), [&] { called = true; });
    EXPECT_FALSE(called) << "not inside the call";
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(called);
}

TEST(QtLocaleTest, RussianRegionalSettings)
{
    QtLocale locale;
    // The regional settings come from LC_ALL, which is set to ru_RU.UTF-8 before the application
    // starts: a comma for decimals and dates as day.month.year with leading zeros.
    EXPECT_EQ(locale.decimalSeparator(), u',');
    EXPECT_EQ(Q(locale.shortDate(Date{2026, 12, 20})), QStringLiteral("20.12.2026"));
    EXPECT_EQ(Q(locale.shortDate(Date{2027, 1, 5})), QStringLiteral("05.01.2027"));
}

} // namespace
