#pragma once
// The program's HTTP client as the program itself puts it together, for the wire tests:
// the system's transport (libcurl) and character sets under the client's rules.

#include "http/HttpClient.h"
#include "platform/curl/CurlTransport.h"

#include "SystemCharsets.h"

struct WireHttp {
    CurlTransport transport;
    const Charsets& charsets = SystemCharsets();
    HttpClient http{transport, charsets};
};
