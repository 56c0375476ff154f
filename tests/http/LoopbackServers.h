#pragma once
// The loopback servers of the Linux wire tests (tests/http/http_test_server.py) as child
// processes, with throw-away certificates made by tests/http/make-test-pki.sh.

#include "TestSupport.h"

#include <string>
#include <vector>

struct LoopbackServers {
    TempDir pki;
    std::string problem; // why the servers are not all up; empty when they are

    std::string pkiPath(const std::string& name) const { return pki.file(name); }

    bool makePki()
    {
        if (RunCommand("sh '" + SourcePath("tests/http/make-test-pki.sh") + "' '" + pki.path() + "'") == 0)
            return true;
        problem = "making test certificates failed";
        return false;
    }

    bool start(ServerProcess& server, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{SourcePath("tests/http/http_test_server.py")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        if (server.start("/usr/bin/python3", all))
            return true;
        problem = "a test server did not start: " + server.diagnostics();
        return false;
    }

    // TLS of that version with the named certificate of the PKI.
    std::vector<std::string> tlsArguments(const std::string& version, const std::string& certificate) const
    {
        return {"--tls", version, "--cert", pkiPath(certificate + ".pem"), "--key", pkiPath(certificate + ".key")};
    }
};
