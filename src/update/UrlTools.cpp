#include "update/UrlTools.h"

#include <QStringList>

namespace {

// The segment list of one URL holds this many entries at most (the host included).
constexpr qsizetype kMaxSegments = 100;

bool startsWithHttpScheme(const QString& url)
{
    static const QString scheme = QStringLiteral("HTTP://");
    if (url.size() < scheme.size())
        return false;
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        QChar c = url.at(i);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
        if (c != scheme.at(i))
            return false;
    }
    return true;
}

} // namespace

qint32 SplitUrl(const QString& url, QString& host, QString& path, QString& name, QString& extension)
{
    if (!startsWithHttpScheme(url))
        return -1;

    const QString rest = url.mid(7);
    QStringList segments;
    bool tooLong = false;
    qsizetype segmentStart = 0;
    qsizetype stop = 0;
    for (; stop < rest.size(); ++stop) {
        const QChar c = rest.at(stop);
        if (c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        if (c != QLatin1Char('/'))
            continue;
        if (stop > segmentStart) {
            const QString segment = rest.mid(segmentStart, stop - segmentStart);
            if (segment == QLatin1String(".")) {
                // "." names the same folder: nothing to keep.
            } else if (segment == QLatin1String("..")) {
                // ".." takes back whichever segment came before, the host included.
                if (!segments.isEmpty())
                    segments.removeLast();
            } else if (segments.size() < kMaxSegments) {
                segments.append(segment);
            } else {
                tooLong = true;
            }
        }
        segmentStart = stop + 1;
    }
    if (stop > segmentStart) {
        // The last segment is kept as it stands, "." and ".." included.
        if (segments.size() < kMaxSegments)
            segments.append(rest.mid(segmentStart, stop - segmentStart));
        else
            tooLong = true;
    }

    path = QStringLiteral("/");
    name.clear();
    extension.clear();
    // A URL with more segments than the list holds is refused like one without any.
    if (segments.isEmpty() || tooLong)
        return -1;

    host = segments.first();
    const qsizetype count = segments.size();
    if (count == 1)
        return 1;

    for (qsizetype i = 1; i < count - 1; ++i)
        path += segments.at(i) + QLatin1Char('/');

    const QString& last = segments.last();
    const qsizetype dot = last.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name = last.left(dot);
        extension = last.mid(dot);
        return static_cast<qint32>(count - 1);
    }
    name = last;
    return static_cast<qint32>(count);
}
