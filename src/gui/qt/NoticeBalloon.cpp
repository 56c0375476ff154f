/*
 * Shows a frameless, always-on-top tool-tip window holding an icon and a plain-text label.
 * showNotice sets the text, resizes the window to fit, places it with placeIn in the primary
 * screen's work area, and starts a single-shot timer that hides it. A click hides it early and
 * stops that timer, and paintEvent draws the flat box.
 */
#include "gui/qt/NoticeBalloon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace gui::qt {

namespace {

// The gap in pixels that placeIn keeps from the work area's right and bottom edges.
constexpr int kMargin = 8;
constexpr int kIconSide = 32;

} // namespace

NoticeBalloon::NoticeBalloon(const QIcon& icon)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("noticeBalloon"));
    setAccessibleName(QStringLiteral("Saldomon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Hiding or closing the balloon never counts towards ending the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(QSize(kIconSide, kIconSide)));
    picture->setFixedSize(kIconSide, kIconSide);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    // Plain text, so the notice's text is never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setForegroundRole(QPalette::ToolTipText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 14, 10);
    layout->setSpacing(10);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);

    // Each start restarts the countdown, so a newer notice gets its full time.
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &QWidget::hide);
}

void NoticeBalloon::showNotice(const QString& text, int timeoutMs)
{
    m_text->setText(text);
    // Resized before placing, because placeIn needs the new size.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(placeIn(screen->availableGeometry(), size()));
    show();
    raise();
    // A timeout of zero or less starts no countdown.
    if (timeoutMs > 0)
        m_timeout.start(timeoutMs);
}

QString NoticeBalloon::text() const
{
    return m_text->text();
}

QPoint NoticeBalloon::placeIn(const QRect& area, const QSize& size)
{
    // QRect's right() and bottom() are one pixel inside the edge, hence the +1; an area of 1920 x
    // 1040 and a size of 300 x 80 give (1612, 952).
    return QPoint(area.right() + 1 - kMargin - size.width(), area.bottom() + 1 - kMargin - size.height());
}

void NoticeBalloon::mousePressEvent(QMouseEvent*)
{
    m_timeout.stop();
    hide();
}

void NoticeBalloon::paintEvent(QPaintEvent*)
{
    // A plain box: without a compositor, rounded corners would show black.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace gui::qt
