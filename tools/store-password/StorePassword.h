#pragma once
// The account's entry written as the program keeps it, per system: Linux QtKeychain's key
// "password:LOGIN" of the service "Saldomon", Windows the generic credential
// "Saldomon:LOGIN". True when the store took the password.

#include <string>

bool storeAccountPassword(const std::u16string& login, const std::u16string& password, int argc, char** argv);
