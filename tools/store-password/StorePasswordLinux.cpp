/*
 * Writes the account's password to the Linux keychain through KeychainPasswordStore, filed under
 * service "Saldomon" and key "password:" plus the login.
 */
#include "StorePassword.h"

#include "platform/linux/KeychainPasswordStore.h"

#include <QCoreApplication>

bool storeAccountPassword(const std::u16string& login, const std::u16string& password, int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the keychain's jobs need the application object
    KeychainPasswordStore store(u"Saldomon", u"password:" + login);
    return store.write(password);
}
