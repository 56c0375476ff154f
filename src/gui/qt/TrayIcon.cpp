#include "gui/qt/TrayIcon.h"

#include "gui/qt/NoticeBalloon.h"
#include "gui/qt/shell/DesktopNotifications.h"
#include "gui/qt/shell/QtUi.h"
#include "gui/qt/shell/StatusNotifierItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace gui::qt {

TrayIcon::TrayIcon(const QString& hint, const QIcon& picture, QMenu& menu, TrayWatch& trays, NoticeService& notices,
                   QObject* parent)
    : QObject(parent), m_picture(picture), m_menu(menu), m_trays(trays), m_notices(notices), m_hint(hint)
{
    followTray();
    connect(&m_trays, &TrayWatch::kindChanged, this, [this] {
        followTray();
        emit kindChanged();
    });
}

TrayIcon::~TrayIcon()
{
    delete m_balloon;
}

void TrayIcon::followTray()
{
    m_kind = m_trays.kind();
    if (m_kind == TrayKind::XEmbed && !m_systemTrayIcon)
        createSystemTrayIcon();
    if (m_kind == TrayKind::StatusNotifier && !m_statusItem)
        createStatusItem();
    show(m_shown);
}

void TrayIcon::createSystemTrayIcon()
{
    // Made only while no StatusNotifierItem host is there: Qt chooses between its own such
    // item and the X11 tray at its first tray icon, and this one must be the X11 one.
    m_systemTrayIcon = new QSystemTrayIcon(picture(), this); // the program icon, rendered once
    m_systemTrayIcon->setObjectName(QStringLiteral("trayIcon"));
    m_systemTrayIcon->setContextMenu(&m_menu);
    m_systemTrayIcon->setToolTip(m_hint);
    connect(m_systemTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click also brings a Trigger for its first press: it toggles once.
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
}

void TrayIcon::createStatusItem()
{
    m_statusItem = new StatusNotifierItem(QStringLiteral("Saldomon"), this);
    m_statusItem->setObjectName(QStringLiteral("statusItem"));
    m_statusItem->setIcon(picture());
    m_statusItem->setMenu(&m_menu);
    m_statusItem->setToolTip(m_hint);
    connect(m_statusItem, &StatusNotifierItem::activated, this, &TrayIcon::clicked);
}

void TrayIcon::show(bool shown)
{
    m_shown = shown;
    if (m_systemTrayIcon)
        m_systemTrayIcon->setVisible(shown && m_kind == TrayKind::XEmbed);
    if (m_statusItem)
        m_statusItem->setVisible(shown && m_kind == TrayKind::StatusNotifier);
}

void TrayIcon::setHint(const std::u16string& text)
{
    m_hint = DisplayText(text);
    if (m_systemTrayIcon)
        m_systemTrayIcon->setToolTip(m_hint);
    if (m_statusItem)
        m_statusItem->setToolTip(m_hint);
}

void TrayIcon::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    if (m_systemTrayIcon)
        m_systemTrayIcon->setIcon(picture());
    if (m_statusItem)
        m_statusItem->setIcon(picture());
}

QIcon TrayIcon::picture() const
{
    if (!m_dimmed)
        return m_picture;
    // The style's disabled look: greyed and faded.
    QIcon dimmed;
    for (const int side : {16, 22, 24, 32, 48, 64})
        dimmed.addPixmap(m_picture.pixmap(QSize(side, side), QIcon::Disabled));
    return dimmed;
}

void TrayIcon::showNotice(const QString& text, int timeoutMs)
{
    if (m_notices.available()) {
        // A service that refuses it leaves the notice to the balloon.
        m_notices.notify(text, timeoutMs, this, [this, text, timeoutMs] { showBalloon(text, timeoutMs); });
        return;
    }
    showBalloon(text, timeoutMs);
}

void TrayIcon::showBalloon(const QString& text, int timeoutMs)
{
    // An X11 tray shows Qt's balloon at the icon; elsewhere the program draws its own.
    if (m_systemTrayIcon && m_systemTrayIcon->isVisible()) {
        m_systemTrayIcon->showMessage(QString(), text, QSystemTrayIcon::NoIcon, timeoutMs);
        return;
    }
    if (!m_balloon)
        m_balloon = new NoticeBalloon(m_picture);
    m_balloon->showNotice(text, timeoutMs);
}

} // namespace gui::qt
