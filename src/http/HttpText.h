#pragma once
// Text helpers of the HTTP client: the form encoding of request bodies and the choice of
// character set for answer bodies. HttpClient::encodeFormBody and HttpClient::decodeBody
// are built on these.

#include <string>
#include <string_view>

namespace http {

// Appends one form field name or value, encoded: ASCII letters, digits and "*-._" as they
// are, space as "+", anything else as upper-case %XX of its UTF-8 bytes, an unpaired
// surrogate as "&#N;".
void appendFormEncoded(std::string& out, std::u16string_view text);

// The charset parameter of a Content-Type value ("text/html; Charset=\"koi8-r\"" gives
// "koi8-r"); empty when there is none.
std::string charsetParameter(std::string_view contentType);

// The media type of a Content-Type value, lower case, without parameters.
std::string mediaType(std::string_view contentType);

// Whether a body without a telling media type still reads like an HTML page.
bool looksLikeHtml(std::string_view body);

// The character set an HTML page declares in its head: <meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=...">; empty when none.
std::string htmlMetaCharset(std::string_view body);

// The character set an answer is read in: the page's own declaration for HTML, else the
// Content-Type header's; empty when neither names one.
std::string answerCharset(std::string_view body, std::string_view contentType);

} // namespace http
