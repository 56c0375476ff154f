#pragma once
// The system's sleep and network as the system bus tells them: logind's PrepareForSleep
// (true: the system goes to sleep, false: it woke) and NetworkManager's State (70,
// "connected, global": usable), read at start and followed through StateChanged and
// PropertiesChanged. Without a system bus, logind or NetworkManager nothing is told, and
// the network counts as usable: the program runs as it would without this watch.

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace gui::qt {

class SystemBusWatch : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> sleeping;                 // the system goes to sleep
        std::function<void(bool networkUsable)> resumed; // the system woke
        std::function<void()> reconnected;              // the network became usable again
    };
    explicit SystemBusWatch(Handlers handlers, QObject* parent = nullptr);

    // NetworkManager's State that means a usable network.
    static constexpr unsigned kConnectedGlobal = 70;

private slots:
    void onPrepareForSleep(bool sleeping);
    void onStateChanged(unsigned state);
    void onPropertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);
    void onLegacyPropertiesChanged(const QVariantMap& changed);

private:
    void readState();
    void takeState(const QVariant& state);

    Handlers m_handlers;
    bool m_networkUsable = true; // until NetworkManager says otherwise
};

} // namespace gui::qt
