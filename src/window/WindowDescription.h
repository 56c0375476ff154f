#pragma once
// The program's windows as designed, described once: every control (kind, parent, place
// and size in design pixels at 96 DPI, font, caption, tab order, ID), every command (its
// ID, caption and picture) and every menu (its items in order, separators, the command
// each runs). Both front ends build their windows from this file, the Win32 control and
// command IDs are the ones given here, and the UI tests read the same description as JSON
// (describeAsJson). A caption, a place or a menu item is changed here and nowhere else.
//
// Plain C++ with no widget and no system header: the core, both front ends and the test
// drivers include it as it is.
//
// Adding to it: a command is a row of kCommands (and an ID in Command); a menu item is a
// row of a menu; a control is an ID in Control and a row of its window's controls; a
// window is a WindowDescription of its own listed in kWindows. A kind of control no front
// end draws yet (a chart, say) is a Kind that each front end learns to make.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace window {

// Control IDs: the Win32 front end's child window IDs (GetDlgItem), which the UI tests and
// anything else that drives the window from outside rely on. Never renumber them.
enum class Control : int {
    None = 0, // the window itself, as a parent
    HideButton = 1001,
    ExitButton = 1002,
    ActivateCardButton = 1003,
    ClaimPaymentButton = 1004,
    LoginEdit = 1005,
    PasswordEdit = 1006,
    PinEdit = 1007,
    PromisedAmountBox = 1008,
    AutostartBox = 1009,
    AutoUpdateBox = 1010,
    AccountGroup = 1020,
    LoginLabel = 1021,
    DomainLabel = 1022,
    PasswordLabel = 1023,
    BalanceGroup = 1024,
    BalanceLabel = 1025,
    PinLabel = 1026,
    PromisedPaymentLabel = 1027,
    RoublesLabel = 1028,
    StatusBar = 1029,
    ForecastLabel = 1030,
    // The accounts' row above the login group.
    AccountLabel = 1031,
    AccountBox = 1032,
    AddAccountButton = 1033,
    RemoveAccountButton = 1034,
    // The history window.
    HistoryWeekButton = 1101,
    HistoryMonthButton = 1102,
    HistoryQuarterButton = 1103,
    HistoryYearButton = 1104,
    HistoryAllButton = 1105,
    HistoryChart = 1106,
    HistoryPointLabel = 1107,
    HistorySpentLabel = 1108,
    HistoryRisenLabel = 1109,
    HistoryPerDayLabel = 1110,
    HistoryForecastLabel = 1111,
    HistorySaveButton = 1112,
    // The small dialog of a new account.
    NewAccountNameLabel = 1201,
    NewAccountNameEdit = 1202,
    NewAccountLoginLabel = 1203,
    NewAccountLoginEdit = 1204,
    NewAccountPasswordLabel = 1205,
    NewAccountPasswordEdit = 1206,
    NewAccountAcceptButton = 1207,
    NewAccountCancelButton = 1208,
};

// Command IDs: what a menu item, a button or a check box runs (on Win32 the menu items'
// WM_COMMAND IDs). Never renumber them.
enum class Command : int {
    None = 0,
    Show = 2001,         // the window's own: shown and to the front
    Hide = 2002,         // the window's own: into the tray (the task bar without one)
    CheckBalance = 2003,
    OpenPortal = 2004,
    About = 2005,
    Help = 2006,
    Exit = 2007,         // the window's own: closes it, which ends the program
    ActivateCard = 2008,
    ClaimPayment = 2009,
    Autostart = 2010,    // the autostart box's click, with its new check mark
    ShowHistory = 2011,  // the balance history's window, shown and to the front
    ChooseAccount = 2012, // another account chosen in the combo box "Аккаунт"
    AddAccount = 2013,
    RemoveAccount = 2014,
    // A dialog's own: its answer given, or the dialog cancelled.
    Accept = 2015,
    Cancel = 2016,
};

// The pictures of the commands (the shared drawings of src/gui/pictures): one per command,
// wherever the command is offered.
enum class Picture { None, Hide, Exit, Check, Show, About, Help, Portal, History };

enum class Kind {
    CheckBox,     // caption right of the box
    RadioButton,  // caption right of the round box; one of the radio buttons of a window is on
    Button,       // push button: caption and picture
    GroupBox,     // a frame with its caption in the top edge; parent of the controls in it
    Label,        // static text
    Edit,         // single-line edit field with a flat border
    PasswordEdit, // the same, every character shown as kPasswordCharacter
    ComboBox,     // editable text with a drop-down list of items
    DropDownList, // a drop-down list of items to choose one from, no text of its own; the
                  // items come from the program
    StatusBar,    // one panel: the status line
    Chart,        // the balance history's step chart (history/HistoryChart.h), drawn by the
                  // front end; a click or the pointer over it picks a moment
};

inline constexpr char16_t kPasswordCharacter = u'#';

// Design pixels at 96 DPI.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// A picture's size in design pixels: 16 x 16, the portal's 14 x 16.
constexpr Size pictureSize(Picture picture)
{
    return picture == Picture::Portal ? Size{14, 16} : Size{16, 16};
}

struct ControlDescription {
    Control id = Control::None;
    std::string_view name = {}; // the Qt object name and the UI tests' name of the control
    Kind kind = Kind::Label;
    Control parent = Control::None; // a group box, or the window
    Rect place = {};            // relative to the parent's client area
    int fontPixels = 0;         // character height in design pixels ("Tahoma"); 0: the system's
    std::u16string_view caption = {}; // the text at start; a picture-only button's name
    int tab = -1;               // position in the window's tab order; -1: takes no focus
    Command command = Command::None; // what a click runs
    Picture picture = Picture::None;
    bool pictureOnly = false;   // a button showing its picture only: the caption names it
                                // (screen readers, tooltip)
    bool sizesToText = false;   // a label that grows and shrinks with its text from its
                                // top-left corner; place is the room its text has, up to
                                // the next control on its right
    int maxLength = 0;          // an edit field's longest text; 0: no limit
    std::span<const std::u16string_view> items = {}; // a combo box's list (the first selected)
    Control labelFor = Control::None; // the field a label names
};

struct CommandDescription {
    Command id = Command::None;
    std::string_view name; // the UI tests' name; Qt's action is name + "Action"
    std::u16string_view caption;
    Picture picture = Picture::None;
};

enum class Menu { Tray, Window };

struct MenuItem {
    Command command = Command::None;
    bool separatorBefore = false;
};

struct MenuDescription {
    Menu id = Menu::Tray;
    std::string_view name;
    std::span<const MenuItem> items;
};

struct WindowDescription {
    std::string_view name;
    std::u16string_view caption; // as designed; the version is appended at start-up
    Size client;                 // the client area in design pixels, fixed
    int fontPixels = 0;          // the window's default font
    std::span<const ControlDescription> controls; // in creation order: parents first
    std::span<const MenuDescription> menus;
};

// ---------------------------------------------------------------------------------------
// The commands.

inline constexpr CommandDescription kCommands[] = {
    {Command::Show, "show", u"Отобразить", Picture::Show},
    {Command::Hide, "hide", u"Скрыть", Picture::Hide},
    {Command::CheckBalance, "checkBalance", u"Проверить баланс", Picture::Check},
    {Command::OpenPortal, "openPortal", u"Зайти в ЛКСП", Picture::Portal},
    {Command::About, "about", u"О программе", Picture::About},
    {Command::Help, "help", u"Справка", Picture::Help},
    {Command::Exit, "exit", u"Выход (Выгрузить)", Picture::Exit},
    {Command::ActivateCard, "activateCard", u"Активировать", Picture::None},
    {Command::ClaimPayment, "claimPayment", u"Получить", Picture::None},
    {Command::Autostart, "autostart", u"Автозапуск программы", Picture::None},
    {Command::ShowHistory, "showHistory", u"История баланса...", Picture::History},
    {Command::ChooseAccount, "chooseAccount", u"Аккаунт", Picture::None},
    {Command::AddAccount, "addAccount", u"Добавить...", Picture::None},
    {Command::RemoveAccount, "removeAccount", u"Удалить", Picture::None},
    {Command::Accept, "accept", u"Добавить", Picture::None},
    {Command::Cancel, "cancel", u"Отмена", Picture::None},
};

// ---------------------------------------------------------------------------------------
// The main window: client area 506 x 243, "Tahoma" 11 pixels (8 pt). Every caption has the
// room Tahoma and its stand-ins need at 100 % and 150 % (see the caption tests).

inline constexpr std::u16string_view kPromisedAmounts[] = {u"2", u"4", u"6", u"8", u"10"};

inline constexpr ControlDescription kMainWindowControls[] = {
    {.id = Control::AutostartBox, .name = "autostartBox", .kind = Kind::CheckBox, .place = {8, 5, 192, 17},
     .fontPixels = 11, .caption = u"Автозапуск программы", .tab = 11, .command = Command::Autostart},
    {.id = Control::AutoUpdateBox, .name = "autoUpdateBox", .kind = Kind::CheckBox, .place = {8, 22, 280, 17},
     .fontPixels = 11, .caption = u"Автоматическое обновление программы", .tab = 12},
    {.id = Control::HideButton, .name = "hideButton", .kind = Kind::Button, .place = {348, 8, 106, 25},
     .fontPixels = 11, .caption = u"Свернуть", .tab = 0, .command = Command::Hide, .picture = Picture::Hide},
    {.id = Control::ExitButton, .name = "exitButton", .kind = Kind::Button, .place = {460, 8, 33, 25},
     .fontPixels = 11, .caption = u"Выход (Выгрузить)", .tab = 1, .command = Command::Exit,
     .picture = Picture::Exit, .pictureOnly = true},

    // The accounts' row: the chosen account's login and balance show below it.
    {.id = Control::AccountLabel, .name = "accountLabel", .kind = Kind::Label, .place = {8, 49, 63, 14},
     .fontPixels = 12, .caption = u"Аккаунт:", .sizesToText = true, .labelFor = Control::AccountBox},
    {.id = Control::AccountBox, .name = "accountBox", .kind = Kind::DropDownList, .place = {71, 44, 150, 24},
     .fontPixels = 12, .tab = 4, .command = Command::ChooseAccount},
    {.id = Control::AddAccountButton, .name = "addAccountButton", .kind = Kind::Button, .place = {228, 44, 110, 25},
     .fontPixels = 11, .caption = u"Добавить...", .tab = 5, .command = Command::AddAccount},
    {.id = Control::RemoveAccountButton, .name = "removeAccountButton", .kind = Kind::Button,
     .place = {348, 44, 145, 25}, .fontPixels = 11, .caption = u"Удалить", .tab = 6,
     .command = Command::RemoveAccount},

    {.id = Control::AccountGroup, .name = "accountGroup", .kind = Kind::GroupBox, .place = {8, 75, 330, 85},
     .fontPixels = 11, .caption = u"Настройки для доступа к личному кабинету Tivanet"},
    {.id = Control::LoginLabel, .name = "loginLabel", .kind = Kind::Label, .parent = Control::AccountGroup,
     .place = {15, 30, 48, 14}, .fontPixels = 12, .caption = u"Логин:", .sizesToText = true,
     .labelFor = Control::LoginEdit},
    {.id = Control::LoginEdit, .name = "loginEdit", .kind = Kind::Edit, .parent = Control::AccountGroup,
     .place = {63, 26, 137, 20}, .fontPixels = 12, .tab = 7},
    {.id = Control::DomainLabel, .name = "domainLabel", .kind = Kind::Label, .parent = Control::AccountGroup,
     .place = {206, 29, 116, 14}, .fontPixels = 12, .caption = u"@", .sizesToText = true},
    {.id = Control::PasswordLabel, .name = "passwordLabel", .kind = Kind::Label, .parent = Control::AccountGroup,
     .place = {8, 52, 55, 14}, .fontPixels = 12, .caption = u"Пароль:", .sizesToText = true,
     .labelFor = Control::PasswordEdit},
    {.id = Control::PasswordEdit, .name = "passwordEdit", .kind = Kind::PasswordEdit,
     .parent = Control::AccountGroup, .place = {63, 49, 136, 20}, .fontPixels = 12, .tab = 8},

    {.id = Control::BalanceGroup, .name = "balanceGroup", .kind = Kind::GroupBox, .place = {348, 75, 146, 84},
     .fontPixels = 11, .caption = u"Баланс"},
    {.id = Control::BalanceLabel, .name = "balanceLabel", .kind = Kind::Label, .parent = Control::BalanceGroup,
     .place = {16, 30, 122, 25}, .fontPixels = 21, .caption = u"0", .sizesToText = true},
    // The forecast under the balance; empty without one. The caption is the longest text
    // its room is made for (the program empties it when it loads the settings).
    {.id = Control::ForecastLabel, .name = "forecastLabel", .kind = Kind::Label, .parent = Control::BalanceGroup,
     .place = {16, 58, 122, 14}, .fontPixels = 11, .caption = u"Хватит на 9999 дн.", .sizesToText = true},

    {.id = Control::PinLabel, .name = "pinLabel", .kind = Kind::Label, .place = {34, 168, 116, 14},
     .fontPixels = 12, .caption = u"Активация карты", .sizesToText = true, .labelFor = Control::PinEdit},
    {.id = Control::PinEdit, .name = "pinEdit", .kind = Kind::Edit, .place = {150, 166, 137, 22},
     .fontPixels = 13, .tab = 9, .maxLength = 16},
    {.id = Control::ActivateCardButton, .name = "activateCardButton", .kind = Kind::Button,
     .place = {348, 165, 145, 25}, .fontPixels = 11, .caption = u"Активировать", .tab = 2,
     .command = Command::ActivateCard},

    {.id = Control::PromisedPaymentLabel, .name = "promisedPaymentLabel", .kind = Kind::Label,
     .place = {17, 195, 133, 14}, .fontPixels = 12, .caption = u"Обещанный платёж", .sizesToText = true,
     .labelFor = Control::PromisedAmountBox},
    {.id = Control::PromisedAmountBox, .name = "promisedAmountBox", .kind = Kind::ComboBox,
     .place = {150, 190, 73, 24}, .fontPixels = 13, .caption = u"2", .tab = 10, .items = kPromisedAmounts},
    {.id = Control::RoublesLabel, .name = "roublesLabel", .kind = Kind::Label, .place = {229, 195, 119, 14},
     .fontPixels = 12, .caption = u"Рублей", .sizesToText = true},
    {.id = Control::ClaimPaymentButton, .name = "claimPaymentButton", .kind = Kind::Button,
     .place = {348, 196, 145, 25}, .fontPixels = 11, .caption = u"Получить", .tab = 3,
     .command = Command::ClaimPayment},

    {.id = Control::StatusBar, .name = "statusBar", .kind = Kind::StatusBar, .place = {0, 224, 506, 19}},
};

// The tray icon's menu (a right click on the icon) and the window's context menu (a right
// click on the window but in the edit fields, which keep their own edit menu).
inline constexpr MenuItem kTrayMenuItems[] = {
    {Command::Show}, {Command::Hide}, {Command::CheckBalance}, {Command::ShowHistory}, {Command::Exit},
};
inline constexpr MenuItem kWindowMenuItems[] = {
    {Command::Hide}, {Command::CheckBalance}, {Command::ShowHistory}, {Command::OpenPortal}, {Command::About},
    {Command::Help}, {Command::Exit},
};
inline constexpr MenuDescription kMainWindowMenus[] = {
    {Menu::Tray, "trayMenu", kTrayMenuItems},
    {Menu::Window, "windowMenu", kWindowMenuItems},
};

inline constexpr WindowDescription kMainWindow = {
    .name = "mainWindow",
    .caption = u"Программа слежения за балансом Tivanet",
    .client = {506, 243},
    .fontPixels = 11,
    .controls = kMainWindowControls,
    .menus = kMainWindowMenus,
};

// ---------------------------------------------------------------------------------------
// The history window: client area 560 x 384, "Tahoma" 11 pixels. The ranges of the chart
// (history::kChartRanges, in the same order) as radio buttons above it; under it the text
// of the moment picked on the chart, the range's totals and the forecast, one a line, and
// the CSV button. It has no menus.

inline constexpr ControlDescription kHistoryWindowControls[] = {
    {.id = Control::HistoryWeekButton, .name = "historyWeekButton", .kind = Kind::RadioButton,
     .place = {8, 8, 76, 17}, .fontPixels = 11, .caption = u"7 дней", .tab = 0},
    {.id = Control::HistoryMonthButton, .name = "historyMonthButton", .kind = Kind::RadioButton,
     .place = {88, 8, 76, 17}, .fontPixels = 11, .caption = u"30 дней", .tab = 1},
    {.id = Control::HistoryQuarterButton, .name = "historyQuarterButton", .kind = Kind::RadioButton,
     .place = {168, 8, 76, 17}, .fontPixels = 11, .caption = u"90 дней", .tab = 2},
    {.id = Control::HistoryYearButton, .name = "historyYearButton", .kind = Kind::RadioButton,
     .place = {248, 8, 60, 17}, .fontPixels = 11, .caption = u"Год", .tab = 3},
    {.id = Control::HistoryAllButton, .name = "historyAllButton", .kind = Kind::RadioButton,
     .place = {312, 8, 60, 17}, .fontPixels = 11, .caption = u"Всё", .tab = 4},
    {.id = Control::HistoryChart, .name = "historyChart", .kind = Kind::Chart, .place = {8, 32, 544, 256},
     .fontPixels = 11},
    {.id = Control::HistoryPointLabel, .name = "historyPointLabel", .kind = Kind::Label,
     .place = {8, 294, 544, 14}, .fontPixels = 12},
    {.id = Control::HistorySpentLabel, .name = "historySpentLabel", .kind = Kind::Label,
     .place = {8, 314, 360, 14}, .fontPixels = 12},
    {.id = Control::HistoryRisenLabel, .name = "historyRisenLabel", .kind = Kind::Label,
     .place = {8, 330, 360, 14}, .fontPixels = 12},
    {.id = Control::HistoryPerDayLabel, .name = "historyPerDayLabel", .kind = Kind::Label,
     .place = {8, 346, 360, 14}, .fontPixels = 12},
    {.id = Control::HistoryForecastLabel, .name = "historyForecastLabel", .kind = Kind::Label,
     .place = {8, 362, 360, 14}, .fontPixels = 12},
    {.id = Control::HistorySaveButton, .name = "historySaveButton", .kind = Kind::Button,
     .place = {400, 351, 152, 25}, .fontPixels = 11, .caption = u"Сохранить в CSV...", .tab = 5},
};

inline constexpr WindowDescription kHistoryWindow = {
    .name = "historyWindow",
    .caption = u"История баланса",
    .client = {560, 384},
    .fontPixels = 11,
    .controls = kHistoryWindowControls,
    .menus = {},
};

// ---------------------------------------------------------------------------------------
// The small dialog of a new account ("Добавить..."): client area 300 x 128, "Tahoma" 11
// pixels. Its name (the login when empty), login and password; "Добавить" answers it (the
// default button, Enter), "Отмена" and Escape cancel it. It has no menus.

inline constexpr ControlDescription kNewAccountDialogControls[] = {
    {.id = Control::NewAccountNameLabel, .name = "newAccountNameLabel", .kind = Kind::Label,
     .place = {8, 12, 72, 14}, .fontPixels = 12, .caption = u"Название:", .sizesToText = true,
     .labelFor = Control::NewAccountNameEdit},
    {.id = Control::NewAccountNameEdit, .name = "newAccountNameEdit", .kind = Kind::Edit, .place = {84, 9, 208, 20},
     .fontPixels = 12, .tab = 0, .maxLength = 20},
    {.id = Control::NewAccountLoginLabel, .name = "newAccountLoginLabel", .kind = Kind::Label,
     .place = {8, 38, 72, 14}, .fontPixels = 12, .caption = u"Логин:", .sizesToText = true,
     .labelFor = Control::NewAccountLoginEdit},
    {.id = Control::NewAccountLoginEdit, .name = "newAccountLoginEdit", .kind = Kind::Edit,
     .place = {84, 35, 208, 20}, .fontPixels = 12, .tab = 1},
    {.id = Control::NewAccountPasswordLabel, .name = "newAccountPasswordLabel", .kind = Kind::Label,
     .place = {8, 64, 72, 14}, .fontPixels = 12, .caption = u"Пароль:", .sizesToText = true,
     .labelFor = Control::NewAccountPasswordEdit},
    {.id = Control::NewAccountPasswordEdit, .name = "newAccountPasswordEdit", .kind = Kind::PasswordEdit,
     .place = {84, 61, 208, 20}, .fontPixels = 12, .tab = 2},
    {.id = Control::NewAccountAcceptButton, .name = "newAccountAcceptButton", .kind = Kind::Button,
     .place = {120, 95, 84, 25}, .fontPixels = 11, .caption = u"Добавить", .tab = 3, .command = Command::Accept},
    {.id = Control::NewAccountCancelButton, .name = "newAccountCancelButton", .kind = Kind::Button,
     .place = {208, 95, 84, 25}, .fontPixels = 11, .caption = u"Отмена", .tab = 4, .command = Command::Cancel},
};

inline constexpr WindowDescription kNewAccountDialog = {
    .name = "newAccountDialog",
    .caption = u"Новый аккаунт",
    .client = {300, 128},
    .fontPixels = 11,
    .controls = kNewAccountDialogControls,
    .menus = {},
};

// Every window of the program.
inline constexpr const WindowDescription* kWindows[] = {&kMainWindow, &kHistoryWindow, &kNewAccountDialog};

// ---------------------------------------------------------------------------------------
// Reading the description.

constexpr int id(Control control) { return static_cast<int>(control); }
constexpr int id(Command command) { return static_cast<int>(command); }

// The control of that ID in any window; null for an unknown ID (Control::None included).
const ControlDescription* findControl(int controlId);
const ControlDescription& describe(Control control);
// The command of that ID; null for an unknown one.
const CommandDescription* findCommand(int commandId);
const CommandDescription& describe(Command command);
const MenuDescription& describe(const WindowDescription& window, Menu menu);
// The window a control belongs to.
const WindowDescription& windowOf(Control control);

// The control's place relative to its window's client area (its parents' places added).
Rect placeInWindow(const ControlDescription& control);

// The controls that take the focus, in tab order.
std::vector<const ControlDescription*> tabOrder(const WindowDescription& window);

// Every window, control, command and menu as one JSON object (UTF-8), for the UI tests:
// {"commands": {name: {"id", "caption", "picture"}}, "windows": {name: {"caption",
// "client", "font", "controls": [{"name", "id", "kind", "parent", "place", "placeInWindow",
// "font", "caption", "tab", "command", "picture", "pictureOnly", "sizesToText",
// "maxLength", "items"}], "menus": {name: [{"command", "id", "caption", "separatorBefore"}]}}},
// "look": {"palette": {name: "#rrggbb"}, "chart": {ink: "#rrggbb", "lineWidth",
// "balanceLineWidth", "dotRadius"}}} (window/Palette.h)
std::string describeAsJson();

// The names used in the JSON.
std::string_view nameOf(Kind kind);
std::string_view nameOf(Picture picture);

} // namespace window
