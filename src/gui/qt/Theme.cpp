#include "gui/qt/Theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

namespace gui::qt {

namespace {

class SmokeyQuartzStyle : public QProxyStyle {
public:
    SmokeyQuartzStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPalette smokeyQuartzPalette()
{
    const QColor ink(0x2a, 0x24, 0x20);
    const QColor faded(0x9a, 0x8f, 0x84);
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xd8, 0xd1, 0xc8));
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, QColor(0xfa, 0xf7, 0xf3));
    p.setColor(QPalette::AlternateBase, QColor(0xeb, 0xe5, 0xde));
    p.setColor(QPalette::ToolTipBase, QColor(0xfb, 0xf7, 0xf0));
    p.setColor(QPalette::ToolTipText, ink);
    p.setColor(QPalette::PlaceholderText, faded);
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Button, QColor(0xcd, 0xc3, 0xb7));
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0xef, 0xea, 0xe3));
    p.setColor(QPalette::Midlight, QColor(0xe0, 0xd8, 0xce));
    p.setColor(QPalette::Mid, QColor(0xa8, 0x9b, 0x8c));
    p.setColor(QPalette::Dark, QColor(0x7d, 0x70, 0x62));
    p.setColor(QPalette::Shadow, QColor(0x3d, 0x34, 0x2c));
    p.setColor(QPalette::Highlight, QColor(0x6f, 0x5b, 0x4b));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6a, 0x4b, 0x2e));
    p.setColor(QPalette::LinkVisited, QColor(0x50, 0x3c, 0x2a));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faded);
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xe6, 0xe0, 0xd8));
    return p;
}

// Flat one-pixel borders on the edit fields, a quiet line above the status bar.
const char* const SmokeyQuartzSheet = R"(
QLineEdit {
    border: 1px solid #8c7f71;
    border-radius: 0px;
    padding: 0px 2px;
    background: #faf7f3;
    selection-background-color: #6f5b4b;
}
QLineEdit:focus { border-color: #5a4838; }
QStatusBar { border-top: 1px solid #b3a798; }
QStatusBar::item { border: none; }
QGroupBox { font-weight: normal; }
)";

} // namespace

QFont TahomaFont(int pixelHeight)
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelHeight);
    return font;
}

void ApplySmokeyQuartzKamri(QApplication& app)
{
    app.setStyle(new SmokeyQuartzStyle);
    app.setPalette(smokeyQuartzPalette());
    app.setFont(TahomaFont(11));
    app.setStyleSheet(QString::fromLatin1(SmokeyQuartzSheet));
}

} // namespace gui::qt
