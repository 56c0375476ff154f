// store_password LOGIN: puts the password of an account after the first into the user's
// secret store the way the program keeps it (the password on standard input, one line),
// for the demo and the tests that watch several accounts. Linux: QtKeychain's key
// "password:LOGIN" of the service "Saldomon"; Windows: the generic credential
// "Saldomon:LOGIN". Exit status 0 when the store took it.

#include "text/Text.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#ifdef _WIN32
#include "platform/windows/CredentialPasswordStore.h"
#else
#include "platform/linux/KeychainPasswordStore.h"

#include <QCoreApplication>
#endif

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: store_password LOGIN < password\n", stderr);
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    const std::u16string login = text::fromUtf8(argv[1]);
#ifdef _WIN32
    CredentialPasswordStore store(u"Saldomon:" + login);
#else
    QCoreApplication app(argc, argv); // the keychain's jobs need the event loop's object
    KeychainPasswordStore store(u"Saldomon", u"password:" + login);
#endif
    if (!store.write(text::fromUtf8(password))) {
        std::fputs("store_password: the secret store did not take the password\n", stderr);
        return 1;
    }
    return 0;
}
