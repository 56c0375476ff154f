#pragma once
// The program's icon in the desktop's tray on Qt, following the tray as it comes and goes:
// an X11 tray (Qt's QSystemTrayIcon, balloons included), a StatusNotifierItem host (the
// program's own item), or none. The icon has the tray hint, the program's picture (dimmed
// while the shown balance is stale) and the tray menu, and reports a left click. Notices go
// to the desktop's notification service where there is one, otherwise to the X11 tray's
// balloon, otherwise to the program's own balloon.

#include "gui/qt/shell/TrayWatch.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <string>

class QMenu;
class QSystemTrayIcon;

namespace gui::qt {

class NoticeBalloon;
class NoticeService;
class StatusNotifierItem;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // hint: the first tray hint; picture: the program icon; menu: the tray menu. The menu,
    // trays and notices outlive the icon. Nothing shows before show(true).
    TrayIcon(const QString& hint, const QIcon& picture, QMenu& menu, TrayWatch& trays, NoticeService& notices,
             QObject* parent = nullptr);
    ~TrayIcon() override;

    // The tray the icon works with now (None: the desktop offers none).
    TrayKind kind() const { return m_kind; }
    bool present() const { return m_kind != TrayKind::None; }
    // Shown in the current tray, or hidden from every tray.
    void show(bool shown);
    // The hint; lone CRs and CR LFs as line breaks.
    void setHint(const std::u16string& text);
    const QString& hint() const { return m_hint; }
    void setDimmed(bool dimmed);
    // The picture the tray shows: the program icon, dimmed while the balance is stale.
    QIcon picture() const;
    // A notice of lines separated by LF, for timeoutMs.
    void showNotice(const QString& text, int timeoutMs);

    // Each kind of tray's own icon, made when that kind first shows up (null until then),
    // and the program's own balloon, made at the first notice that needs it.
    QSystemTrayIcon* systemTrayIcon() const { return m_systemTrayIcon; }
    StatusNotifierItem* statusItem() const { return m_statusItem; }
    NoticeBalloon* noticeBalloon() const { return m_balloon; }

signals:
    // A left click on the icon.
    void clicked();
    // The desktop's tray came or went, or another kind took its place.
    void kindChanged();

private:
    void followTray();
    void createSystemTrayIcon();
    void createStatusItem();
    void showBalloon(const QString& text, int timeoutMs);

    QIcon m_picture;
    QMenu& m_menu;
    TrayWatch& m_trays;
    NoticeService& m_notices;
    TrayKind m_kind = TrayKind::None;
    bool m_shown = false;
    bool m_dimmed = false;
    QString m_hint;
    QSystemTrayIcon* m_systemTrayIcon = nullptr;
    StatusNotifierItem* m_statusItem = nullptr;
    NoticeBalloon* m_balloon = nullptr; // a window of its own, deleted with the icon
};

} // namespace gui::qt
