#pragma once
// A window's controls as its description has them (window/WindowDescription.h), made one
// way for every window of the Qt front end: a widget per control, under the control's name
// as its object name (what the tests find), at its place in design pixels, in its font,
// with its caption, picture and tab order; a label that names a field is the field's buddy.
// The window itself gets the described name, client size and font. What the program reads
// from and sets in a control (controller::ControlSurface) is done here for every kind.

#include "controller/WindowViews.h"
#include "window/WindowDescription.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gui::qt {

class Controls : public controller::ControlSurface {
public:
    // A click of the user's (mouse or keyboard; never a mark set by the program) on a
    // button or check box, with the box's new mark; a radio button the user chose.
    using Clicked = std::function<void(const window::ControlDescription& control, bool checked)>;

    // Makes every control of design in window.
    Controls(const window::WindowDescription& design, QWidget& window, Clicked clicked);
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    QWidget* at(window::Control id) const { return m_widgets.at(id); }
    template <typename Widget>
    Widget* at(window::Control id) const
    {
        return qobject_cast<Widget*>(at(id));
    }

    // ControlSurface
    std::u16string text(window::Control id) const override;
    void setText(window::Control id, const std::u16string& text) override;
    bool checked(window::Control id) const override;
    void setChecked(window::Control id, bool checked) override;
    void enable(window::Control id, bool enabled) override;
    void focus(window::Control id) override;
    void setHint(window::Control id, const std::u16string& hint) override;
    void setItems(window::Control id, const std::vector<std::u16string>& items, std::size_t chosen) override;
    std::size_t chosenItem(window::Control id) const override;

private:
    QWidget* make(const window::ControlDescription& described, QWidget& window);

    Clicked m_clicked;
    std::map<window::Control, QWidget*> m_widgets;
};

// The description's texts and names as Qt's.
QString QStringOf(std::u16string_view text);
QString QStringOf(std::string_view latin1);

} // namespace gui::qt
