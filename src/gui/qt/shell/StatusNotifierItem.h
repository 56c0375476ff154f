#pragma once
// The program's icon in a StatusNotifierItem tray (KDE Plasma, GNOME with the AppIndicator
// extension, other SNI hosts): the item on the session bus with its icon, its tooltip (the
// tray hint) and its menu exported as com.canonical.dbusmenu. A left click (Activate)
// comes back as activated(); the host's menu triggers the very actions of the menu given.
//
// The program's own item rather than Qt's: Qt decides once, at its first tray icon, whether
// it talks to a StatusNotifierWatcher, so a host that appears later (an extension turned
// on, a panel started after the program) would never see Qt's icon.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QMenu>

namespace gui::qt {

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    // id: the item's Id and Title ("Saldomon").
    explicit StatusNotifierItem(const QString& id, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    const QString& toolTip() const { return m_toolTip; }
    // The menu the host shows; its actions are triggered from there.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }

    // Shown: the item is on the bus, Active, and registered with the watcher (again, for a
    // watcher that came later or was restarted). Hidden: Passive (hosts drop it).
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    // The bus name the item was registered under (empty before the first showing).
    const QString& serviceName() const { return m_serviceName; }

    // What the adaptors read.
    QIcon icon() const { return m_icon; }
    QString id() const { return m_id; }
    QString status() const { return m_visible ? QStringLiteral("Active") : QStringLiteral("Passive"); }

    // The host asked: a left click, the menu at a point of the screen.
    void activate();
    void showMenuAt(int x, int y);

signals:
    // A left click on the icon.
    void activated();
    // What the item's adaptor passes on to the host.
    void iconChanged();
    void toolTipChanged();
    void statusChanged(const QString& status);

private:
    bool publish();
    void registerWithWatcher();

    QString m_id;
    QIcon m_icon;
    QString m_toolTip;
    QPointer<QMenu> m_menu;
    bool m_visible = false;
    bool m_published = false;
    QString m_serviceName;
    QObject* m_itemObject = nullptr; // /StatusNotifierItem
    QObject* m_menuObject = nullptr; // /MenuBar
};

} // namespace gui::qt
