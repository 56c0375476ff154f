#pragma once
// Splits an http URL into host, path, file name and extension.

#include <QString>

// -1 when the text is not an http URL (outputs untouched) or holds no segment; otherwise
// the number of segments, less one when the last holds a ".".
qint32 SplitUrl(const QString& url, QString& host, QString& path, QString& name, QString& extension);
