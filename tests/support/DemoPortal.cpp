#include "DemoPortal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <curl/curl.h>

namespace {

size_t appendToByteArray(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// name=value pairs with everything but the unreserved characters percent-encoded, so
// that "+", "&" and "=" inside values arrive as they stand.
QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArrayList pairs;
    for (const auto& [name, value] : fields)
        pairs.append(name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding());
    return pairs.join('&');
}

} // namespace

DemoPortal::DemoPortal() = default;
DemoPortal::~DemoPortal() { stop(); }

bool DemoPortal::start(const DemoPortalOptions& options)
{
    stop();
    m_requests.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;

    QJsonArray accounts;
    for (const DemoAccount& account : options.accounts)
        accounts.append(QJsonObject { { QStringLiteral("login"), account.login },
                                      { QStringLiteral("password"), account.password },
                                      { QStringLiteral("balance"), account.balance } });
    QJsonObject pins;
    for (auto it = options.pins.cbegin(); it != options.pins.cend(); ++it)
        pins.insert(it.key(), it.value());
    const QString accountsPath = m_dir->filePath(QStringLiteral("accounts.json"));
    QFile accountsFile(accountsPath);
    if (!accountsFile.open(QIODevice::WriteOnly))
        return false;
    accountsFile.write(QJsonDocument(QJsonObject { { QStringLiteral("accounts"), accounts },
                                                   { QStringLiteral("pins"), pins } })
                           .toJson());
    accountsFile.close();

    QStringList arguments { SourcePath(QStringLiteral("tools/demo-portal/demo_portal.py")),
                            QStringLiteral("--accounts"), accountsPath,
                            QStringLiteral("--state-dir"), stateDir(),
                            QStringLiteral("--port"), QString::number(options.port),
                            QStringLiteral("--apply-delay"),
                            QString::number(options.applyDelaySeconds) };
    if (!options.plainRoot.isEmpty())
        arguments << QStringLiteral("--plain-root") << options.plainRoot;
    if (!m_server.start(QStringLiteral("/usr/bin/python3"), arguments))
        return false;
    m_port = m_server.port();

    QFile portsFile(stateDir() + QStringLiteral("/ports.json"));
    if (portsFile.open(QIODevice::ReadOnly)) {
        const QJsonObject ports = QJsonDocument::fromJson(portsFile.readAll()).object();
        m_plainPort = ports.value(QStringLiteral("plain")).toInt();
    }
    m_running = true;
    return true;
}

void DemoPortal::stop()
{
    if (!m_running)
        return;
    drainLog();
    m_server.stop();
    m_running = false;
}

QString DemoPortal::baseUrl() const
{
    return QStringLiteral("https://localhost:%1").arg(m_port);
}

QString DemoPortal::caPath() const
{
    return m_dir ? stateDir() + QStringLiteral("/ca.pem") : QString();
}

QString DemoPortal::stateDir() const { return m_dir ? m_dir->filePath(QStringLiteral("state")) : QString(); }

QString DemoPortal::plainBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_plainPort);
}

void DemoPortal::drainLog()
{
    if (!m_running)
        return;
    // The portal prints a request's line before it answers, so everything the program
    // has had an answer to is already in the pipe; read until it runs dry.
    for (;;) {
        const QStringList lines = m_server.outputLines();
        if (lines.isEmpty())
            break;
        for (const QString& line : lines) {
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
            if (document.isObject())
                m_requests.append(document.object());
        }
    }
}

QList<QJsonObject> DemoPortal::requests()
{
    drainLog();
    return m_requests;
}

QList<QJsonObject> DemoPortal::requestsTo(const QString& path)
{
    QList<QJsonObject> matching;
    for (const QJsonObject& request : requests())
        if (request.value(QStringLiteral("path")).toString() == path)
            matching.append(request);
    return matching;
}

void DemoPortal::clearRequests()
{
    drainLog();
    m_requests.clear();
}

QList<QPair<QString, QString>> DemoPortal::fields(const QJsonObject& request)
{
    QList<QPair<QString, QString>> result;
    for (const QJsonValue& pair : request.value(QStringLiteral("fields")).toArray()) {
        const QJsonArray nameValue = pair.toArray();
        result.append({ nameValue.at(0).toString(), nameValue.at(1).toString() });
    }
    return result;
}

bool DemoPortal::control(const QString& pathAndQuery, const QByteArray& body, QByteArray* answer)
{
    if (!m_running)
        return false;
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    const QByteArray url = QStringLiteral("https://127.0.0.1:%1/_control/%2").arg(m_port).arg(pathAndQuery).toUtf8();
    const QByteArray ca = caPath().toLocal8Bit();
    QByteArray received;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToByteArray);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (answer)
        *answer = received;
    return result == CURLE_OK && status == 200;
}

bool DemoPortal::setBalance(const QString& login, const QString& balanceText)
{
    return control(QStringLiteral("set-balance"),
                   formBody({ { QStringLiteral("login"), login },
                              { QStringLiteral("balance"), balanceText } }));
}

bool DemoPortal::setPage(const QString& login, const QByteArray& page, const QString& contentType)
{
    const QByteArray query = formBody({ { QStringLiteral("login"), login },
                                        { QStringLiteral("content_type"), contentType } });
    return control(QStringLiteral("page?") + QString::fromLatin1(query), page);
}

bool DemoPortal::clearPage(const QString& login)
{
    return control(QStringLiteral("clear-page"), formBody({ { QStringLiteral("login"), login } }));
}

bool DemoPortal::logoutAll() { return control(QStringLiteral("logout-all"), QByteArray()); }

bool DemoPortal::setRedirects(const QString& path, int count)
{
    return control(QStringLiteral("redirects"),
                   formBody({ { QStringLiteral("path"), path },
                              { QStringLiteral("count"), QString::number(count) } }));
}

bool DemoPortal::setFailure(const QString& path, int status, int count)
{
    return control(QStringLiteral("fail"),
                   formBody({ { QStringLiteral("path"), path },
                              { QStringLiteral("status"), QString::number(status) },
                              { QStringLiteral("count"), QString::number(count) } }));
}

QJsonObject DemoPortal::state()
{
    QByteArray answer;
    if (!control(QStringLiteral("state"), QByteArray(), &answer))
        return {};
    return QJsonDocument::fromJson(answer).object();
}

QString DemoPortal::diagnostics() const { return m_server.diagnostics(); }
