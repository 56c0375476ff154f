#pragma once
// The accounts a program watches beyond the first: sections [Аккаунт 2] … [Аккаунт 5] of
// settings.ini, each with "Логин", "Название" (a short name, the login when it is missing)
// and "ПорогПредупреждения" (the first account's when missing). The first account stays
// where it always was ("Логин" in "Настройки"), so a file of a one-account program is read
// and written as before. Passwords never go into the file: each account's is in the
// secret store under its login (see platform::AccountPasswordStores).
//
// A section with an empty login, one whose login an earlier account has, and sections past
// [Аккаунт 5] are ignored (the log says so) and left in the file as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// The first account and four more.
inline constexpr int kMostAccounts = 5;
// The longest name the window shows for an account.
inline constexpr std::size_t kLongestAccountName = 20;

struct ExtraAccount {
    int number = 0; // N of its section [Аккаунт N], 2 to 5
    std::u16string login;
    std::u16string name;
    std::int32_t warnThreshold = 2;

    bool operator==(const ExtraAccount&) const = default;
};

// "Аккаунт 2".
std::u16string accountSection(int number);

// The accounts after the first in the order of their numbers. firstLogin and
// firstThreshold are the first account's: a section naming that login again is ignored,
// and the threshold is the default of the others.
std::vector<ExtraAccount> loadExtraAccounts(const std::u16string& settingsFolder, const std::u16string& firstLogin,
                                            std::int32_t firstThreshold);

// The lowest section number the accounts leave free; nothing when all are taken.
std::optional<int> freeAccountNumber(const std::vector<ExtraAccount>& accounts);

// The name as an account keeps it: trimmed, at most kLongestAccountName characters; the
// login when it is empty.
std::u16string accountName(std::u16string_view name, const std::u16string& login);

// Writes the account's keys into its section, made when missing. Raises IniWriteError
// ("Unable to write to <path>") when the file cannot be written; it then stays as it was.
void writeExtraAccount(const std::u16string& settingsFolder, const ExtraAccount& account);
// Removes the account's whole section. Raises IniWriteError like writeExtraAccount.
void removeExtraAccount(const std::u16string& settingsFolder, int number);

} // namespace settings
