/*
 * Reads, numbers, writes and removes the sections of the settings file that hold the accounts
 * after the first. loadExtraAccounts keeps each section named with the account prefix and a number
 * from 2 to kMostAccounts. It sorts these by number, then drops repeated numbers, empty logins and
 * logins already taken. freeAccountNumber picks the number for a new account. writeExtraAccount
 * and removeExtraAccount each change one section through a single IniFile::apply call.
 */
#include "settings/Accounts.h"

#include "platform/Log.h"
#include "settings/AccountKeys.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "text/Text.h"

#include <algorithm>

namespace settings {

namespace {

constexpr std::u16string_view kSectionPrefix = u"Аккаунт ";
constexpr std::u16string_view kNameKey = u"Название";

// N of a section named "Аккаунт N" (any case, N a plain number); nothing for other names.
std::optional<int> sectionNumber(const std::u16string& section)
{
    // The prefix is compared without regard to case, and at least one unit must follow it.
    if (section.size() <= kSectionPrefix.size()
        || !text::equalsIgnoringCase(std::u16string_view(section).substr(0, kSectionPrefix.size()), kSectionPrefix))
        return std::nullopt;
    const std::u16string_view digits = std::u16string_view(section).substr(kSectionPrefix.size());
    // At most three digits, so the number is at most 999; "007" gives 7, and a four-digit suffix
    // is rejected.
    if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    int number = 0;
    for (const char16_t c : digits)
        number = number * 10 + (c - u'0');
    return number;
}

} // namespace

std::u16string accountSection(int number)
{
    return std::u16string(kSectionPrefix) + text::number(number);
}

std::u16string accountName(std::u16string_view name, const std::u16string& login)
{
    // Trimming comes before the emptiness check, so a name of only spaces falls back to the login,
    // and the login is cut to kLongestAccountName UTF-16 units too.
    std::u16string shown = text::trimmed(name);
    if (shown.empty())
        shown = login;
    if (shown.size() > kLongestAccountName)
        shown.resize(kLongestAccountName);
    return shown;
}

std::vector<ExtraAccount> loadExtraAccounts(const std::u16string& settingsFolder, const std::u16string& firstLogin,
                                            std::int32_t firstThreshold)
{
    const IniFile ini(settingsFilePath(settingsFolder));
    std::vector<std::pair<int, std::u16string>> sections;
    for (const std::u16string& section : ini.sectionNames()) {
        const std::optional<int> number = sectionNumber(section);
        if (!number)
            continue;
        // Numbers 0, 1 and 6 to 999 are logged and skipped, but their sections stay in the file.
        if (*number < 2 || *number > kMostAccounts) {
            platform::LogWarning("settings: [" + text::toUtf8(section) + "] ignored: accounts are numbered 2 to "
                                 + std::to_string(kMostAccounts));
            continue;
        }
        sections.emplace_back(*number, section);
    }
    // The sort is stable, so sections with the same number, such as the same name in two cases,
    // keep their file order.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<ExtraAccount> accounts;
    // Seeded with the first account's login, so an extra section repeating it is dropped; logins
    // are compared exactly, case included.
    std::vector<std::u16string> logins{firstLogin};
    for (const auto& entry : sections) {
        const int number = entry.first;
        const std::u16string& section = entry.second;
        if (std::any_of(accounts.begin(), accounts.end(), [number](const ExtraAccount& a) { return a.number == number; }))
            continue; // the same section spelt twice: the first spelling counts, as for any key
        const std::u16string login = ini.readString(section, kLoginKey);
        if (login.empty()) {
            platform::LogWarning("settings: [" + text::toUtf8(section) + "] ignored: it has no login");
            continue;
        }
        if (std::find(logins.begin(), logins.end(), login) != logins.end()) {
            platform::LogWarning("settings: [" + text::toUtf8(section) + "] ignored: its login is another account's");
            continue;
        }
        logins.push_back(login);
        ExtraAccount account;
        account.number = number;
        account.login = login;
        account.name = accountName(ini.readString(section, kNameKey), login);
        // A missing threshold takes the first account's; one over 999 becomes
        // kDefaultWarnThreshold.
        account.warnThreshold = readWarnThreshold(ini, section, firstThreshold);
        accounts.push_back(std::move(account));
    }
    return accounts;
}

std::optional<int> freeAccountNumber(const std::vector<ExtraAccount>& accounts)
{
    // Numbers are tried in ascending order: with accounts 2 and 4 present, the result is 3.
    for (int number = 2; number <= kMostAccounts; ++number) {
        if (std::none_of(accounts.begin(), accounts.end(), [&](const ExtraAccount& a) { return a.number == number; }))
            return number;
    }
    return std::nullopt;
}

void writeExtraAccount(const std::u16string& settingsFolder, const ExtraAccount& account)
{
    const std::u16string section = accountSection(account.number);
    // All three keys go in one apply call, so they are written together or not at all.
    IniFile(settingsFilePath(settingsFolder))
        .apply({{section, std::u16string(kLoginKey), account.login},
                {section, std::u16string(kNameKey), account.name},
                {section, std::u16string(kWarnThresholdKey), text::number(account.warnThreshold)}});
}

void removeExtraAccount(const std::u16string& settingsFolder, int number)
{
    IniFile(settingsFilePath(settingsFolder)).apply({{accountSection(number), {}, std::nullopt, true}});
}

} // namespace settings
