#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus):
// whether there is one, watched through its name owner without a timer, and notices sent
// to it.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace gui::qt {

// Where the window's notices can go besides a balloon. Tests give a fake.
class NoticeService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A service is running or can be started by the bus.
    virtual bool available() const = 0;
    // Shows text (lines separated by LF) for timeoutMs. onFailure runs when the service
    // refused or did not answer, while context still exists.
    virtual void notify(const QString& text, int timeoutMs, QObject* context, std::function<void()> onFailure) = 0;
};

class DesktopNotifications : public NoticeService {
    Q_OBJECT
public:
    // applicationName and icon: how the service presents the program.
    DesktopNotifications(const QString& applicationName, const QImage& icon, QObject* parent = nullptr);

    bool available() const override { return m_running || m_activatable; }
    // The first line is the notification's summary, the rest its body.
    void notify(const QString& text, int timeoutMs, QObject* context, std::function<void()> onFailure) override;

private:
    QString m_applicationName;
    QImage m_icon;
    bool m_connected = false;
    bool m_running = false;
    bool m_activatable = false;
};

} // namespace gui::qt
