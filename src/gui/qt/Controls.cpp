/*
 * Builds the Qt widgets of a window from its description and reads and writes them by control ID.
 * The constructor first sets the window's own size, font, caption and icon. It then makes every
 * control in the description's order, joins labels to their fields once all the controls exist,
 * and chains the tab order. User actions reach the program through the one Clicked callback, with
 * the control's description and its mark. Values the program sets either block signals or use
 * signals that only user actions emit, so they never call back.
 */
#include "gui/qt/Controls.h"

#include "gui/qt/HistoryChart.h"
#include "gui/qt/Pictures.h"
#include "gui/qt/Theme.h"
#include "gui/qt/shell/QtUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>

namespace gui::qt {

using window::Control;
using window::Kind;

QString QStringOf(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// For text stored as Latin-1 bytes, such as the object names.
QString QStringOf(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size()));
}

Controls::Controls(const window::WindowDescription& design, QWidget& window, Clicked clicked)
    : m_clicked(std::move(clicked))
{
    window.setObjectName(QStringOf(design.name));
    window.setFixedSize(design.client.width, design.client.height);
    window.setFont(TahomaFont(design.fontPixels));
    window.setWindowTitle(QStringOf(design.caption));
    window.setWindowIcon(ProgramIcon());

    for (const window::ControlDescription& described : design.controls)
        m_widgets[described.id] = make(described, window);
    // This is a second pass because a label may be listed before the field it names.
    for (const window::ControlDescription& described : design.controls)
        if (described.labelFor != Control::None)
            at<QLabel>(described.id)->setBuddy(at(described.labelFor));
    // Labels, group boxes and the chart take no focus; the rest in the designed order.
    const auto order = window::tabOrder(design);
    // Links each control to the next in the order. With zero or one control in the order, nothing
    // is linked.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(at(order[i - 1]->id), at(order[i]->id));
}

QWidget* Controls::make(const window::ControlDescription& described, QWidget& window)
{
    // The parent is looked up among the widgets made so far.
    QWidget* parent = described.parent == Control::None ? &window : at(described.parent);
    const QString caption = QStringOf(described.caption);
    QWidget* widget = nullptr;
    switch (described.kind) {
    case Kind::CheckBox:
        widget = new QCheckBox(caption, parent);
        break;
    case Kind::RadioButton:
        widget = new QRadioButton(caption, parent); // one of a parent's radio buttons is on
        break;
    case Kind::Button: {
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
    case Kind::GroupBox:
        widget = new QGroupBox(caption, parent);
        break;
    case Kind::Label:
        widget = new QLabel(caption, parent);
        break;
    case Kind::Edit:
    case Kind::PasswordEdit: {
        auto* edit = new QLineEdit(caption, parent);
        if (described.maxLength > 0)
            edit->setMaxLength(described.maxLength);
        if (described.kind == Kind::PasswordEdit)
            edit->setEchoMode(QLineEdit::Password); // the style shows the password character
        widget = edit;
        break;
    }
    case Kind::ComboBox: {
        auto* box = new QComboBox(parent);
        // The box is editable, but NoInsert keeps typed text out of the item list. text() then
        // returns whatever is typed.
        box->setEditable(true);
        for (const std::u16string_view item : described.items)
            box->addItem(QStringOf(item));
        box->setCurrentIndex(0);
        box->setInsertPolicy(QComboBox::NoInsert);
        widget = box;
        break;
    }
    case Kind::DropDownList: {
        auto* box = new QComboBox(parent); // its items come from the program
        // activated comes from the user's choice only, never from setCurrentIndex.
        QObject::connect(box, &QComboBox::activated, box, [this, &described](int) {
            if (m_clicked)
                m_clicked(described, false);
        });
        widget = box;
        break;
    }
    case Kind::StatusBar: {
        auto* bar = new QStatusBar(parent);
        bar->setSizeGripEnabled(false);
        widget = bar;
        break;
    }
    case Kind::Chart:
        widget = new HistoryChart(parent); // shows what its window gives it
        break;
    }
    // The font is set before adjustSize, so a control that sizes itself to its text measures it in
    // its own font.
    widget->setObjectName(QStringOf(described.name));
    const window::Rect& place = described.place;
    widget->setGeometry(place.left, place.top, place.width, place.height);
    if (described.fontPixels > 0)
        widget->setFont(TahomaFont(described.fontPixels));
    if (described.sizesToText)
        widget->adjustSize(); // from its top-left corner
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // Only the switch on to a radio button reports, with its mark as true. The button being
    // switched off by its neighbour is not reported.
    if (described.kind == Kind::RadioButton) {
        // Chosen by the mouse, the keyboard or assistive technology (whose toggle only sets
        // the mark); the marks the program sets come with the signals blocked.
        QObject::connect(button, &QAbstractButton::toggled, button, [this, &described](bool on) {
            if (on && m_clicked)
                m_clicked(described, true);
        });
    } else if (button) {
        // clicked comes from the user's mouse or keyboard only, never from setChecked.
        QObject::connect(button, &QAbstractButton::clicked, button, [this, &described](bool checked) {
            if (m_clicked)
                m_clicked(described, checked);
        });
    }
    return widget;
}

std::u16string Controls::text(Control id) const
{
    // The casts are tried in turn; a widget of no listed kind, such as a group box or the chart,
    // yields an empty text.
    QWidget* widget = at(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return FromQString(edit->text());
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return FromQString(box->currentText());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return FromQString(label->text());
    if (auto* bar = qobject_cast<QStatusBar*>(widget))
        return FromQString(bar->currentMessage());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return FromQString(button->text());
    return {};
}

void Controls::setItems(Control id, const std::vector<std::u16string>& items, std::size_t chosen)
{
    auto* box = at<QComboBox>(id);
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::u16string& item : items)
        box->addItem(ToQString(item));
    // An out-of-range choice falls back to the first item. For example, with 3 items and chosen 5,
    // item 0 is shown.
    box->setCurrentIndex(chosen < items.size() ? int(chosen) : 0);
}

std::size_t Controls::chosenItem(Control id) const
{
    // An empty list reports -1 as its current index, which is clamped to 0.
    return std::size_t(std::max(0, at<QComboBox>(id)->currentIndex()));
}

// Controls of other kinds, such as buttons and lists, are left unchanged.
void Controls::setText(Control id, const std::u16string& text)
{
    QWidget* widget = at(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(text));
        // Only labels described as sizing to their text grow or shrink here.
        if (window::describe(id).sizesToText)
            label->adjustSize();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(ToQString(text));
    } else if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
        bar->showMessage(ToQString(text));
    }
}

bool Controls::checked(Control id) const
{
    return at<QAbstractButton>(id)->isChecked();
}

void Controls::setChecked(Control id, bool checked)
{
    auto* box = at<QAbstractButton>(id);
    // Blocking signals keeps a radio button's toggled signal from reaching the callback as if the
    // user had chosen it.
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void Controls::enable(Control id, bool enabled)
{
    at(id)->setEnabled(enabled);
}

void Controls::focus(Control id)
{
    QWidget* widget = at(id);
    widget->setFocus();
    // Selecting all the text lets a new entry replace the old PIN without clearing it first.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
}

void Controls::setHint(Control id, const std::u16string& hint)
{
    // A disabled control still shows its tooltip, which is also its accessible description.
    at(id)->setToolTip(ToQString(hint));
}

} // namespace gui::qt
