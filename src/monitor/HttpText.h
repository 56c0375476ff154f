#pragma once
// Text helpers of the HTTP client: the form encoding of request bodies and the choice of
// character set for answer bodies. HttpClient::encodeFormBody and HttpClient::decodeBody
// are built on these.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// Appends one form field name or value, encoded: ASCII letters, digits and "*-._" as they
// are, space as "+", anything else as upper-case %XX of its UTF-8 bytes, an unpaired
// surrogate as "&#N;".
void AppendFormEncoded(QByteArray& out, QStringView text);

// The charset parameter of a Content-Type value ("text/html; Charset=\"koi8-r\"" gives
// "koi8-r"); empty when there is none.
QByteArray CharsetParameter(QByteArrayView contentType);

// The media type of a Content-Type value, lower case, without parameters.
QByteArray MediaType(QByteArrayView contentType);

// Whether a body without a telling media type still reads like an HTML page.
bool LooksLikeHtml(QByteArrayView body);

// The character set an HTML page declares in its head: <meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=...">; empty when none.
QByteArray HtmlMetaCharset(QByteArrayView body);
