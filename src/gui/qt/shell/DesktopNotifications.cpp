/*
 * Sends notices to the desktop's notification service on the session bus and tracks whether that
 * service is there. The constructor sets up a name-owner watcher and sends two asynchronous
 * questions to the bus daemon. Their answers set m_running and m_activatable, which available()
 * reads, and nothing waits for them. notify() splits the text into a summary and a body, adds the
 * icon as an image hint and sends Notify asynchronously. An error reply is logged and reported
 * through onFailure, but only while the caller's context object still exists.
 */
#include "gui/qt/shell/DesktopNotifications.h"

#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace gui::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The icon as the "image-data" hint: (iiibiiay) width, height, row stride, alpha, bits per
// sample, channels, RGBA bytes.
QVariant imageHint(const QImage& icon)
{
    // Converting first gives the four 8-bit channels in R, G, B, A byte order that the hint
    // declares. The stride is taken from bytesPerLine, so padded rows are still described
    // correctly.
    const QImage image = icon.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return QVariant::fromValue(argument);
}

} // namespace

DesktopNotifications::DesktopNotifications(const QString& applicationName, const QImage& icon, QObject* parent)
    : NoticeService(parent), m_applicationName(applicationName), m_icon(icon)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is watched or asked, so available() stays false for the
    // object's whole life.
    m_connected = bus.isConnected();
    if (!m_connected)
        return;
    auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { m_running = !newOwner.isEmpty(); });

    // Running now, or started by the bus on the first notice: asked once, answered long
    // before the first check.
    auto ask = [this, &bus](const QString& method, auto onReply) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), method);
        auto* pending = new QDBusPendingCallWatcher(
            bus.asyncCall(method == QLatin1String("NameHasOwner") ? QDBusMessage(call) << kService : call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [onReply](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            onReply(finished->reply());
        });
    };
    ask(QStringLiteral("NameHasOwner"), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_running = m_running || reply.arguments().first().toBool();
    });
    ask(QStringLiteral("ListActivatableNames"), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_activatable = reply.arguments().first().toStringList().contains(kService);
    });
}

void DesktopNotifications::notify(const QString& text, int timeoutMs, QObject* context,
                                  std::function<void()> onFailure)
{
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    // For "A\nB\nC" the summary is "A" and the body "B\nC". With no LF the whole text is the
    // summary and the body is empty.
    const QString summary = lineEnd < 0 ? text : text.left(lineEnd);
    const QString body = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    QVariantMap hints;
    if (!m_icon.isNull())
        hints.insert(QStringLiteral("image-data"), imageHint(m_icon));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Notify's arguments in order: application name, replaces-id 0 (a new notification), an empty
    // icon name, summary, body, no actions, hints, and the expiry in milliseconds.
    call << m_applicationName << uint(0) << QString() << summary << body << QStringList() << hints << timeoutMs;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The guard turns null when context is destroyed, so onFailure is skipped for a caller that is
    // gone before the reply comes.
    QPointer<QObject> guard(context);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [guard, onFailure = std::move(onFailure)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // A successful reply carries the new notification's id, which is not kept.
                if (!reply.isError())
                    return;
                platform::LogWarning("notice: the notification service did not take it: "
                                     + reply.error().message().toStdString());
                if (guard && onFailure)
                    onFailure();
            });
}

} // namespace gui::qt
