#pragma once
// Which system tray the desktop offers, watched without waking the program: the X11 tray
// manager (the owner of the _NET_SYSTEM_TRAY_S<screen> selection, XEmbed) through the
// X events Qt receives anyway, and the StatusNotifierItem host (KDE Plasma, GNOME with the
// AppIndicator extension, other SNI hosts) through the owner of the
// org.kde.StatusNotifierWatcher name on the session bus. No timer polls either.

#include <QObject>
#include <QString>

namespace gui::qt {

enum class TrayKind {
    None,           // no tray at all (GNOME without an extension, a bare window manager)
    XEmbed,         // an X11 tray manager: QSystemTrayIcon docks there, balloons included
    StatusNotifier, // a StatusNotifierItem host on the session bus
};

// What the window asks of the desktop's tray. Tests give a fake.
class TrayWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The tray to use now: a StatusNotifierItem host when there is one, otherwise an X11
    // tray manager, otherwise none.
    virtual TrayKind kind() const = 0;

signals:
    // kind() changed (a panel started or went away, an extension was turned on or off).
    void kindChanged();
};

// The desktop's trays as they come and go.
class SystemTrayWatch : public TrayWatch {
    Q_OBJECT
public:
    explicit SystemTrayWatch(QObject* parent = nullptr);
    ~SystemTrayWatch() override;

    TrayKind kind() const override;
    bool xembedTray() const { return m_xembed; }
    bool statusNotifierHost() const { return m_watcherPresent && m_hostRegistered; }

private slots:
    void onHostRegistered();
    void onHostUnregistered();

private:
    class XTrayFilter;
    friend class XTrayFilter;

    void setXEmbed(bool present);
    void onWatcherOwnerChanged(const QString& newOwner);
    void askHostRegistered();
    void setHost(bool registered);
    void announceIfChanged(TrayKind before);

    XTrayFilter* m_xFilter = nullptr;
    bool m_xembed = false;
    bool m_watcherPresent = false;
    bool m_hostRegistered = false;
};

// The name and the interface of the StatusNotifierWatcher on the session bus.
inline const char* const kStatusNotifierWatcherService = "org.kde.StatusNotifierWatcher";
inline const char* const kStatusNotifierWatcherPath = "/StatusNotifierWatcher";

} // namespace gui::qt
