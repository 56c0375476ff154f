/*
 * Turns logind and NetworkManager signals on the system bus into calls of the three handlers given
 * at construction. The constructor subscribes to PrepareForSleep, StateChanged and both forms of
 * PropertiesChanged, then asks once, without blocking, for NetworkManager's State. Every path that
 * carries a State ends in takeState, which keeps m_networkUsable and calls reconnected only when
 * the network turns usable. resumed is handed the last usability takeState recorded, so what a
 * wake reports depends on the State messages seen before it.
 */
#include "gui/qt/shell/SystemBusWatch.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <string>

namespace gui::qt {

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kNetwork = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kState = QStringLiteral("State");

} // namespace

SystemBusWatch::SystemBusWatch(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
{
    // Without a system bus no signal is connected and no State is read, so m_networkUsable stays
    // true and no handler is ever called.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        platform::Log(platform::LogLevel::Info, "system bus: not reachable; sleep and network are not followed");
        return;
    }
    bus.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
    bus.connect(kNetwork, kNetworkPath, kNetwork, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    bus.connect(kNetwork, kNetworkPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Older NetworkManagers send their own PropertiesChanged.
    bus.connect(kNetwork, kNetworkPath, kNetwork, QStringLiteral("PropertiesChanged"), this,
                SLOT(onLegacyPropertiesChanged(QVariantMap)));
    // The signals are connected before the read, so a State change sent while the Get is still
    // pending reaches onStateChanged.
    readState();
}

void SystemBusWatch::readState()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNetwork, kNetworkPath, kProperties, QStringLiteral("Get"));
    call << kNetwork << kState;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    // finished fires once per call; deleteLater frees the watcher after the lambda has returned.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No NetworkManager: nothing to follow, the network counts as usable.
        if (!reply.isError())
            takeState(reply.value().variant());
    });
}

void SystemBusWatch::takeState(const QVariant& state)
{
    bool ok = false;
    const unsigned value = state.toUInt(&ok);
    if (!ok)
        return;
    // Any value other than kConnectedGlobal, such as 60, counts as not usable.
    const bool usable = value == kConnectedGlobal;
    // Repeated reports change nothing: a State moving from one unusable value to another neither
    // logs nor calls a handler.
    if (usable == m_networkUsable)
        return;
    platform::Log(platform::LogLevel::Info, "system bus: network state " + std::to_string(value));
    m_networkUsable = usable;
    // Only the change to usable calls a handler; losing the network is just recorded, for resumed
    // to pass on later.
    if (usable && m_handlers.reconnected)
        m_handlers.reconnected();
}

void SystemBusWatch::onPrepareForSleep(bool sleeping)
{
    platform::Log(platform::LogLevel::Info,
                  sleeping ? "system bus: the system goes to sleep" : "system bus: the system woke from sleep");
    if (sleeping) {
        if (m_handlers.sleeping)
            m_handlers.sleeping();
    } else if (m_handlers.resumed) {
        // The value is the last one seen, which may still be the one from before the sleep.
        m_handlers.resumed(m_networkUsable);
    }
}

void SystemBusWatch::onStateChanged(unsigned state)
{
    takeState(QVariant(state));
}

void SystemBusWatch::onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList&)
{
    // The standard signal covers every interface of the object; only changes on NetworkManager's
    // own interface are looked at, and the invalidated list is ignored.
    if (interfaceName == kNetwork)
        onLegacyPropertiesChanged(changed);
}

void SystemBusWatch::onLegacyPropertiesChanged(const QVariantMap& changed)
{
    // Changes to other properties carry no State key and are ignored.
    const auto state = changed.find(kState);
    if (state != changed.end())
        takeState(*state);
}

} // namespace gui::qt
