#pragma once
// One program per user session. The first start takes an exclusive lock (flock) on a file
// in the user's runtime folder ($XDG_RUNTIME_DIR) and listens on a local socket beside it;
// a later start finds the lock taken, asks the first through the socket to show its window
// and ends. The kernel drops the lock with the process that held it, so a crashed or
// killed program never blocks the next start.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace gui::qt {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the lock's and the socket's name in the runtime folder. runtimeFolder: empty for
    // the user's ($XDG_RUNTIME_DIR, or Qt's per-user fallback when it is not set).
    explicit SingleInstance(const QString& name, const QString& runtimeFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another program of this session holds the lock. A lock that cannot be
    // taken for another reason (no runtime folder) lets this program run: it is first.
    bool isFirst() const { return m_first; }

    // A later start: asks the first program to show its window, waiting for its answer at
    // most timeoutMs. True when it answered.
    bool askFirstToShow(int timeoutMs);

    // The first program: what to do when a later start asks. A request that came before
    // the handler was set runs it at once.
    void setShowHandler(std::function<void()> handler);

    const QString& lockPath() const { return m_lockPath; }
    const QString& socketPath() const { return m_socketPath; }

private:
    void listen();
    void onRequest();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    bool m_first = true;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_showHandler;
    bool m_showPending = false;
};

} // namespace gui::qt
