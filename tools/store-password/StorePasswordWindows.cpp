/*
 * Writes the account's password as a Windows credential named "Saldomon:" plus the login.
 */
#include "StorePassword.h"

#include "platform/windows/CredentialPasswordStore.h"

bool storeAccountPassword(const std::u16string& login, const std::u16string& password, int, char**)
{
    CredentialPasswordStore store(u"Saldomon:" + login);
    return store.write(password);
}
