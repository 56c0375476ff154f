#pragma once
// The demo portal (tools/demo-portal/demo_portal.py) run for one test: a loopback HTTPS
// server with its own test CA that plays the provider's portal, logs every request the
// program sends and takes test hooks through its /_control/ endpoints.

#include "TestSupport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>

struct DemoAccount {
    QString login;
    QString password;
    QString balance; // the text on the balance line, e.g. "123,45"
};

struct DemoPortalOptions {
    QList<DemoAccount> accounts { { QStringLiteral("demo"), QStringLiteral("demo123"),
                                    QStringLiteral("123,45") } };
    QMap<QString, QString> pins;   // card PIN -> nominal text
    double applyDelaySeconds = 0;  // delay before a card or promised payment counts
    QString plainRoot;             // non-empty: also serve this folder over plain HTTP
    int port = 0;                  // 0: any free port
};

class DemoPortal {
public:
    DemoPortal();
    ~DemoPortal();
    DemoPortal(const DemoPortal&) = delete;
    DemoPortal& operator=(const DemoPortal&) = delete;

    // Starts the portal in a fresh state folder; false (with diagnostics()) when it
    // did not come up.
    bool start(const DemoPortalOptions& options = {});
    // Stops the server; later connections are refused. The request log stays readable.
    void stop();
    bool isRunning() const { return m_running; }

    int port() const { return m_port; }
    QString baseUrl() const; // "https://localhost:<port>"
    QString caPath() const;  // the test CA to trust
    QString stateDir() const;
    int plainPort() const { return m_plainPort; }
    QString plainBaseUrl() const; // "http://127.0.0.1:<plain port>"

    // Every request logged since start (or since clearRequests), oldest first.
    QList<QJsonObject> requests();
    // The logged requests to one path ("/main.html").
    QList<QJsonObject> requestsTo(const QString& path);
    void clearRequests();
    // The decoded form fields of a logged request, in order.
    static QList<QPair<QString, QString>> fields(const QJsonObject& request);

    // Test hooks; each returns false when the portal did not accept it.
    bool setBalance(const QString& login, const QString& balanceText);
    bool setPage(const QString& login, const QByteArray& page,
                 const QString& contentType = QStringLiteral("text/html"));
    bool clearPage(const QString& login);
    bool logoutAll();
    bool setRedirects(const QString& path, int count);
    bool setFailure(const QString& path, int status, int count);
    // {"accounts": {login: {"balance": text}}, "used_pins": [...], "sessions": n}
    QJsonObject state();

    QString diagnostics() const;

private:
    bool control(const QString& pathAndQuery, const QByteArray& body, QByteArray* answer = nullptr);
    void drainLog();

    std::unique_ptr<QTemporaryDir> m_dir;
    ServerProcess m_server;
    bool m_running = false;
    int m_port = 0;
    int m_plainPort = 0;
    QList<QJsonObject> m_requests;
};
