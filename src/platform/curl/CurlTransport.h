#pragma once
// The HTTP transport of libcurl, on Linux (OpenSSL) and Windows (Schannel) alike: the same
// requests on the wire. One easy handle for the life of the object (so HTTP/1.1
// requests may reuse a connection), TLS 1.2 only with peer and host verified, no proxy,
// http and https only, no redirect followed and no cookie engine (the client keeps its
// own). The read time-out counts from the last byte that moved, TLS handshake included;
// the connect time-out and the time limit of the whole exchange are curl's own. Nothing
// thrown inside a callback crosses curl: the handle stays usable after any failure.

#include "platform/HttpTransport.h"

#include <memory>

class CurlTransport final : public HttpTransport {
public:
    // Throws HttpError when libcurl cannot be set up.
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    HttpResponse send(const HttpRequest& request) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
