#pragma once
// The program's HTTP client as the program itself puts it together: the system's transport
// and character sets under the client's rules.

#include "http/HttpClient.h"
#include "platform/curl/CurlTransport.h"
#include "platform/linux/IconvCharsets.h"

struct SystemHttp {
    CurlTransport transport;
    IconvCharsets systemCharsets;
    HttpClient client { transport, systemCharsets };

    const Charsets& charsets() const { return systemCharsets; }
};
