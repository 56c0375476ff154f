/*
 * Builds the application's look from the described palette: a proxy over Qt's Fusion style that
 * swaps in the password character, a QPalette filled role by role, and a style sheet with the
 * palette's colours written as hex. ApplySmokeyQuartzKamri installs the style, palette, font and
 * sheet on the application; colourOf and TahomaFont are also used on their own.
 */
#include "gui/qt/Theme.h"

#include "window/Palette.h"
#include "window/WindowDescription.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

#include <utility>

namespace gui::qt {

namespace {

class SmokeyQuartzStyle : public QProxyStyle {
public:
    // Fusion is the base style, so the look does not follow the desktop's own style.
    SmokeyQuartzStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Only the password character is replaced; every other hint is answered by Fusion.
        if (hint == SH_LineEdit_PasswordCharacter)
            return window::kPasswordCharacter;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPalette smokeyQuartzPalette()
{
    const window::Palette& look = window::kPalette;
    // A default palette: any role not listed keeps its colours.
    QPalette p;
    const std::pair<QPalette::ColorRole, window::Colour> roles[] = {
        {QPalette::Window, look.window},
        {QPalette::WindowText, look.ink},
        {QPalette::Base, look.base},
        {QPalette::AlternateBase, look.alternateBase},
        {QPalette::ToolTipBase, look.toolTipBase},
        {QPalette::ToolTipText, look.ink},
        {QPalette::PlaceholderText, look.faded},
        {QPalette::Text, look.ink},
        {QPalette::Button, look.button},
        {QPalette::ButtonText, look.ink},
        {QPalette::BrightText, look.highlightedText},
        {QPalette::Light, look.light},
        {QPalette::Midlight, look.midlight},
        {QPalette::Mid, look.mid},
        {QPalette::Dark, look.dark},
        {QPalette::Shadow, look.shadow},
        {QPalette::Highlight, look.highlight},
        {QPalette::HighlightedText, look.highlightedText},
        {QPalette::Link, look.link},
        {QPalette::LinkVisited, look.linkVisited},
    };
    // setColor without a group sets every colour group, so the Disabled overrides below must come
    // after it.
    for (const auto& [role, colour] : roles)
        p.setColor(role, colourOf(colour));
    // Disabled text in all three text roles is drawn faded.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, colourOf(look.faded));
    p.setColor(QPalette::Disabled, QPalette::Base, colourOf(look.disabledBase));
    return p;
}

// Flat one-pixel borders on the edit fields, a quiet line above the status bar.
QString smokeyQuartzSheet()
{
    const window::Palette& look = window::kPalette;
    auto hex = [](window::Colour colour) { return QString::fromStdString(window::hexOf(colour)); };
    // arg fills %1 to %5 in order: edit border, base, selection, focused border and status line.
    return QStringLiteral(R"(
QLineEdit {
    border: 1px solid %1;
    border-radius: 0px;
    padding: 0px 2px;
    background: %2;
    selection-background-color: %3;
}
QLineEdit:focus { border-color: %4; }
QStatusBar { border-top: 1px solid %5; }
QStatusBar::item { border: none; }
QGroupBox { font-weight: normal; }
)")
        .arg(hex(look.editBorder), hex(look.base), hex(look.highlight), hex(look.editFocusBorder), hex(look.statusLine));
}

} // namespace

QColor colourOf(window::Colour colour)
{
    // The colour is fully opaque: Colour supplies no alpha.
    return QColor(colour.red, colour.green, colour.blue);
}

QFont TahomaFont(int pixelHeight)
{
    QFont font;
    // Qt uses the first installed family in list order.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    // A pixel size keeps the same height whatever the screen's logical DPI.
    font.setPixelSize(pixelHeight);
    return font;
}

void ApplySmokeyQuartzKamri(QApplication& app)
{
    // The application takes ownership of the style object.
    app.setStyle(new SmokeyQuartzStyle);
    app.setPalette(smokeyQuartzPalette());
    app.setFont(TahomaFont(11));
    // The sheet comes last, drawing the edit fields and status bar on top of the style and
    // palette.
    app.setStyleSheet(smokeyQuartzSheet());
}

} // namespace gui::qt
