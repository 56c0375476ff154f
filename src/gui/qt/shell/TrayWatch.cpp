/*
 * Keeps two pieces of tray presence up to date and folds them into one TrayKind. XTrayFilter looks
 * at the X11 events Qt already receives, asks the X server for the selection owner on a MANAGER
 * message or on that owner's destruction, and reports through setXEmbed. On the session bus a
 * QDBusServiceWatcher follows the StatusNotifierWatcher's owner, while the host signals and the
 * IsStatusNotifierHostRegistered property set m_hostRegistered. Every setter reads kind() before
 * changing its flag and emits kindChanged only when kind() differs afterwards.
 */
#include "gui/qt/shell/TrayWatch.h"

#include "platform/Log.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace gui::qt {

namespace {

const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// The screen number Qt connected to: DISPLAY is ":display[.screen]" (Qt opens the display
// that DISPLAY names).
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // Searching from the colon skips dots before it: "a.b:0.1" has its colon at 3 and its dot at
    // 5, giving 1; ":0" and an empty DISPLAY have no dot after the colon and give 0.
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : std::atoi(display.constData() + dot + 1);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    // A blocking round trip to the server; only_if_exists 0 creates the atom if needed, and a
    // failed request gives XCB_ATOM_NONE, which makes usable() false.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb replies are malloc'ed and freed by the caller; freeing a null reply does nothing.
    std::free(reply);
    return atom;
}

} // namespace

// The X11 tray manager: the owner of the _NET_SYSTEM_TRAY_S<screen> selection. A manager
// announces itself with a MANAGER client message to the root window (Qt selects the root
// window's structure events, so the message reaches this filter) and goes away with its
// selection window, whose destruction this filter asks to hear about.
class SystemTrayWatch::XTrayFilter : public QAbstractNativeEventFilter {
public:
    XTrayFilter(SystemTrayWatch& watch, xcb_connection_t* connection)
        : m_watch(watch), m_connection(connection)
    {
        // The selection is per screen: screen 1 gives _NET_SYSTEM_TRAY_S1.
        m_selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
        m_manager = internAtom(connection, "MANAGER");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XTrayFilter() override
    {
        // At shutdown the application may already be gone, and then there is no filter list to
        // leave.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client with SendEvent; masking it lets a
        // MANAGER message sent that way match XCB_CLIENT_MESSAGE.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // A MANAGER message carries its selection atom in data32[1], so announcements for
            // another screen's tray do not match and are ignored.
            if (client->type == m_manager && client->format == 32 && client->data.data32[1] == m_selection)
                refresh();
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // While no manager is known m_owner is XCB_NONE, so no destroy event triggers a
            // refresh.
            if (m_owner != XCB_NONE && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_owner)
                refresh();
            break;
        default:
            break;
        }
        return false; // Qt handles every event as before
    }

    // Asks the server who owns the selection now and watches that window's end.
    void refresh()
    {
        xcb_window_t owner = XCB_NONE;
        // The owner can vanish between the query and the mask change, so the owner is asked again;
        // after three failures m_owner stays XCB_NONE and counts as no tray until the next MANAGER
        // message.
        for (int attempt = 0; attempt < 3; ++attempt) {
            owner = currentOwner();
            // An unchanged owner is already watched, so no second request is sent.
            if (owner == XCB_NONE || owner == m_owner)
                break;
            // STRUCTURE_NOTIFY on the owner's window is what brings its DestroyNotify to this
            // filter.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_generic_error_t* error = xcb_request_check(
                m_connection, xcb_change_window_attributes_checked(m_connection, owner, XCB_CW_EVENT_MASK, &mask));
            if (!error)
                break;
            std::free(error); // gone before it could be watched: ask again
            owner = XCB_NONE;
        }
        m_owner = owner;
        // setXEmbed emits only if kind() changes, so a refresh that finds the same owner stays
        // silent.
        m_watch.setXEmbed(owner != XCB_NONE);
    }

    // Without both atoms neither kind of event could be matched, and the constructor drops the
    // filter.
    bool usable() const { return m_selection != XCB_ATOM_NONE && m_manager != XCB_ATOM_NONE; }

private:
    xcb_window_t currentOwner() const
    {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
        const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
        std::free(reply);
        return owner;
    }

    SystemTrayWatch& m_watch;
    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
    xcb_window_t m_owner = XCB_NONE;
};

SystemTrayWatch::SystemTrayWatch(QObject* parent) : TrayWatch(parent)
{
    // X11: only on the xcb platform (not off-screen, not Wayland).
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // Without an X11 connection m_xFilter stays null and m_xembed false.
        if (xcb_connection_t* connection = x11->connection()) {
            m_xFilter = new XTrayFilter(*this, connection);
            if (m_xFilter->usable()) {
                // This first refresh sets m_xembed before the constructor returns, so kind() is
                // right from the start; no receiver can be connected yet to a kindChanged emitted
                // here.
                m_xFilter->refresh();
            } else {
                // The filter's destructor removes it from the application, so no filter is left
                // installed.
                delete m_xFilter;
                m_xFilter = nullptr;
            }
        }
    }

    // The session bus: the watcher's owner, and the watcher's word on its host.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus only the X11 tray is followed.
    if (!bus.isConnected()) {
        platform::LogWarning("tray: no session bus, StatusNotifierItem trays are not watched");
        return;
    }
    const QString service = QString::fromLatin1(kStatusNotifierWatcherService);
    const QString path = QString::fromLatin1(kStatusNotifierWatcherPath);
    // The watcher starting, stopping or being replaced arrives here; an empty new owner means it
    // went away.
    auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { onWatcherOwnerChanged(newOwner); });
    bus.connect(service, path, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(onHostRegistered()));
    bus.connect(service, path, kWatcherInterface, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(onHostUnregistered()));

    // Where things stand at start, asked once and waited for: the window must know
    // before it docks whether it has a tray to dock into.
    if (bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        // Set before the answer: a watcher that reports no host leaves kind() to the X11 result.
        m_watcherPresent = true;
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
        // Waits at most 2000 ms; an error, a timeout or an empty reply leaves m_hostRegistered
        // false, so the start counts as having no StatusNotifierItem host.
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        m_hostRegistered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }
}

SystemTrayWatch::~SystemTrayWatch()
{
    // The filter is no QObject and is deleted by hand; it is null when X11 is not watched.
    delete m_xFilter;
}

TrayKind SystemTrayWatch::kind() const
{
    if (statusNotifierHost())
        return TrayKind::StatusNotifier;
    return m_xembed ? TrayKind::XEmbed : TrayKind::None;
}

void SystemTrayWatch::setXEmbed(bool present)
{
    // before is read prior to the change: with a StatusNotifierItem host registered, losing the
    // X11 tray leaves kind() at StatusNotifier and emits nothing.
    const TrayKind before = kind();
    m_xembed = present;
    announceIfChanged(before);
}

void SystemTrayWatch::onWatcherOwnerChanged(const QString& newOwner)
{
    const TrayKind before = kind();
    // A new owner is a different watcher whose hosts are unknown, so the host flag is cleared and
    // asked again; an owner that vanished drops the StatusNotifier kind at once.
    m_watcherPresent = !newOwner.isEmpty();
    m_hostRegistered = false; // until the new watcher says otherwise
    announceIfChanged(before);
    if (m_watcherPresent)
        askHostRegistered();
}

void SystemTrayWatch::askHostRegistered()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kStatusNotifierWatcherService),
                                                      QString::fromLatin1(kStatusNotifierWatcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asynchronous, unlike the constructor's query, so the event loop keeps running while the
    // watcher answers.
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // On an error the host flag keeps its last value.
        if (reply.isError()) {
            platform::LogWarning("tray: the StatusNotifierWatcher does not tell about its host: "
                                 + reply.error().message().toStdString());
            return;
        }
        // An answer that arrives after the watcher left is dropped, so the cleared flag stays
        // false.
        if (m_watcherPresent)
            setHost(reply.value().variant().toBool());
    });
}

void SystemTrayWatch::onHostRegistered()
{
    // One registration is enough to know a host exists, so no query is sent.
    setHost(true);
}

void SystemTrayWatch::onHostUnregistered()
{
    // A watcher may serve several hosts: ask whether one is left.
    askHostRegistered();
}

void SystemTrayWatch::setHost(bool registered)
{
    const TrayKind before = kind();
    m_hostRegistered = registered;
    announceIfChanged(before);
}

void SystemTrayWatch::announceIfChanged(TrayKind before)
{
    if (kind() != before)
        emit kindChanged();
}

} // namespace gui::qt
