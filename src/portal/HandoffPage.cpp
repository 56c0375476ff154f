#include "portal/HandoffPage.h"

#include "monitor/BalanceMonitor.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringEncoder>
#include <QTimer>

#include <stdexcept>

#ifndef Q_OS_WIN
#include <cstring>
#include <sys/stat.h>
#endif

namespace {

bool IsAsciiLetterOrDigit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z')
        || (unit >= u'a' && unit <= u'z');
}

const char kPageName[] = "main.html";

struct WrittenPage {
    QString path;
    // Which file the path named when the page was written, so that a later page written
    // under the same name by a second click is not deleted by the first click's timer.
    platform::FileIdentity identity;
};

[[noreturn]] void FailToWrite(const QString& path, const QString& reason)
{
    const QString message = QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(QDir::toNativeSeparators(path), reason);
    throw std::runtime_error(message.toStdString());
}

#ifndef Q_OS_WIN

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The page is written under a fresh name created for the user alone (O_EXCL, mode 0600,
// no other process can hold it open) and then renamed over main.html. An old main.html,
// whatever its mode, is replaced rather than reused, so a reader that opened it before
// never sees the password. Not synced to the disk: the page is gone in a few seconds.
WrittenPage WritePageFile(const QString& path, const QByteArray& content)
{
    WrittenPage page{path, {}};
    const int error = platform::ReplaceFile(QFile::encodeName(path).toStdString(),
                                            std::string_view(content.constData(), size_t(content.size())),
                                            S_IRUSR | S_IWUSR, /*syncToDisk=*/false, &page.identity);
    if (error != 0)
        FailToWrite(path, ErrnoText(error));
    return page;
}

bool StillTheSameFile(const QString& path, const platform::FileIdentity& identity)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return static_cast<unsigned long long>(info.st_dev) == identity.device
        && static_cast<unsigned long long>(info.st_ino) == identity.inode;
}

#else

// Files in the user's own folders inherit an access list for the user alone.
WrittenPage WritePageFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FailToWrite(path, file.errorString());
    if (file.write(content) != content.size() || !file.flush())
        FailToWrite(path, file.errorString());
    file.close();
    return {path, {}};
}

bool StillTheSameFile(const QString& path, const platform::FileIdentity&) { return QFile::exists(path); }

#endif

// Deletes the page when its time is up or when the program quits first, whichever comes
// first, and only when the name still stands for the page this command wrote.
class PendingPageRemoval : public QObject {
public:
    PendingPageRemoval(WrittenPage page, int delayMs)
        : QObject(QCoreApplication::instance()), m_page(std::move(page))
    {
        QTimer::singleShot(delayMs, this, [this] { removeNow(); });
        if (auto* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { removeNow(); });
    }

private:
    void removeNow()
    {
        if (m_done)
            return;
        m_done = true;
        // A failed deletion is of no consequence to the user: nothing to report.
        if (StillTheSameFile(m_page.path, m_page.identity))
            QFile::remove(m_page.path);
        deleteLater();
    }

    WrittenPage m_page;
    bool m_done = false;
};

WrittenPage WriteHandoffPageFile(const QString& programFolder, const QString& portalBase,
                                 const QString& login, const QString& password)
{
    const QString path = programFolder + QLatin1String(kPageName);
    return WritePageFile(path, BuildHandoffPage(portalBase, login, password));
}

} // namespace

QString ScriptLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() * 6 + 2);
    literal += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (IsAsciiLetterOrDigit(unit))
            literal += ch;
        else
            literal += QStringLiteral("\\u") + QString::number(unit, 16).rightJustified(4, u'0').toUpper();
    }
    literal += QLatin1Char('"');
    return literal;
}

QByteArray BuildHandoffPage(const QString& portalBase, const QString& login, const QString& password)
{
    const QString action = PortalPageUrl(portalBase).toHtmlEscaped();
    const QString lines[] = {
        QStringLiteral("<!DOCTYPE html><body><form id=\"form1\" method=\"post\" action=\"%1\">").arg(action),
        QStringLiteral("<input type=\"hidden\" name=\"Lang\" value=\"2\"><input type=\"hidden\" name=\"oper_user\">"),
        QStringLiteral("<input type=\"hidden\" name=\"passwd\"><input type=\"submit\" value=\"Минутку...\"></form>"),
        QStringLiteral("</body><script type=\"text/javascript\">"),
        QStringLiteral("document.forms[0].oper_user.value = %1;").arg(ScriptLiteral(login)),
        QStringLiteral("document.forms[0].passwd.value = %1;").arg(ScriptLiteral(password)),
        QStringLiteral("document.getElementById(\"form1\").submit();</script></html>"),
    };
    QString page;
    for (const QString& line : lines)
        page += line + QStringLiteral("\r\n");

    QStringEncoder encoder(platform::AnsiCodePageName());
    if (!encoder.isValid())
        return page.toUtf8();
    return encoder.encode(page);
}

QString WriteHandoffPage(const QString& programFolder, const QString& portalBase,
                         const QString& login, const QString& password)
{
    return WriteHandoffPageFile(programFolder, portalBase, login, password).path;
}

UrlOpener SystemUrlOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void OpenPortalInBrowser(const QString& programFolder, const QString& portalBase,
                         const QString& login, const QString& password, const UrlOpener& opener,
                         int deleteAfterMs)
{
    WrittenPage page = WriteHandoffPageFile(programFolder, portalBase, login, password);
    const QUrl url = QUrl::fromLocalFile(page.path);
    new PendingPageRemoval(std::move(page), deleteAfterMs);
    if (opener)
        opener(url);
}
