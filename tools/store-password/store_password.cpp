// store_password LOGIN: puts the password of an account after the first into the user's
// secret store the way the program keeps it (the password on standard input, one line),
// for the demo and the tests that watch several accounts. Exit status 0 when the store
// took it.

#include "StorePassword.h"

#include "text/Text.h"

#include <cstdio>
#include <iostream>
#include <string>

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
    if (!storeAccountPassword(text::fromUtf8(argv[1]), text::fromUtf8(password), argc, argv)) {
        std::fputs("store_password: the secret store did not take the password\n", stderr);
        return 1;
    }
    return 0;
}
