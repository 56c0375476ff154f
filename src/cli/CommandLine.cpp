/*
 * Turns the program's arguments into a Request and carries one out against the history file.
 * parseArguments walks the arguments once. It takes at most one command and each option at most
 * once, then rejects combinations that don't fit the command; the first problem becomes an Invalid
 * request carrying its message. runCommand picks the account (the first, or the one --account
 * names) and dispatches on the action. --balance and --history read the history store; --check
 * first calls the Context's liveCheck, then prints as --balance. All text goes through the
 * Context's Output; exit codes are 0, 1 when nothing is recorded or a check fails, and 2 for usage
 * errors and unknown accounts.
 */
#include "cli/CommandLine.h"

#include "history/Forecast.h"
#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "history/HistoryText.h"
#include "text/Text.h"

#include <charconv>
#include <cstdio>

namespace cli {

namespace {

// The largest --days value wholeNumber accepts; it keeps days times kSecondsPerDay in printHistory
// far inside int64 (100000 * 86400 is 8.64e9).
constexpr std::int64_t kLongestDays = 100000;

// Printed after the help line on standard output, and after every usage problem on standard error.
constexpr std::u16string_view kUsage =
    u"Использование: Saldomon [параметры]\n"
    u"  без параметров         программа в области уведомлений\n"
    u"  --balance [--json]     баланс последней проверки и на сколько дней его хватит\n"
    u"  --check [--json]       проверить баланс сейчас, записать и показать, как --balance\n"
    u"  --history [--days N]   история баланса в CSV (все записи или за последние N дней)\n"
    u"  --account ЛОГИН|ИМЯ    команда для этого аккаунта (без него: для первого)\n"
    u"  --all                  --balance или --check для всех аккаунтов\n"
    u"  --help                 эта справка\n"
    u"  --version              версия программы\n";

// parseArguments returns this at the first problem it meets, so the arguments after it are never
// examined.
Request invalid(std::u16string problem)
{
    Request request;
    request.action = Action::Invalid;
    request.problem = std::move(problem);
    return request;
}

// Only a plain decimal number that from_chars consumes whole counts. "7" gives 7, but "7d", " 7"
// and "+7" fail the parse or the end check, and "0", "-3" and "100001" fail the range check.
std::optional<std::int64_t> wholeNumber(std::u16string_view text)
{
    const std::string digits = text::toUtf8(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 1
        || value > kLongestDays)
        return std::nullopt;
    return value;
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(std::u16string_view text)
{
    std::string out = "\"";
    for (const char c : text::toUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What --balance says of an account: the latest record and the forecast, or nothing
// recorded yet.
struct BalanceReport {
    std::optional<history::BalanceRecord> latest;
    std::optional<history::Forecast> forecast;
};

BalanceReport reportOf(const Account& account, const Context& context)
{
    // Opened with createFile false, as printHistory does; an empty list for the login means
    // nothing has been recorded.
    history::HistoryStore store(context.historyPath, context.clock, context.zone, {.createFile = false});
    const std::vector<history::BalanceRecord> records = store.records(account.login);
    if (records.empty())
        return {};
    // The last record is taken as the latest, so this relies on the store returning records in
    // order; the forecast is built from all of them.
    return {records.back(), history::forecastOf(records)};
}

// The JSON object's members of a report, without the braces.
std::string jsonMembers(const BalanceReport& report, const Context& context)
{
    // Without a record every member is null, so JSON readers see the same four keys either way.
    if (!report.latest)
        return "\"balance\":null,\"checked_at\":null,\"days_left\":null,\"spending_per_day\":null";
    const std::optional<history::Forecast>& forecast = report.forecast;
    // balance and spending_per_day are quoted strings from moneyPlain; days_left is a bare number,
    // or null when there is no forecast; checked_at is lastSeen in the context's local time.
    return "\"balance\":\"" + history::moneyPlain(report.latest->kopecks) + "\",\"checked_at\":\""
           + history::isoText(context.zone.localTime(report.latest->lastSeen)) + "\",\"days_left\":"
           + (forecast ? std::to_string(forecast->daysLeft()) : "null") + ",\"spending_per_day\":"
           + (forecast ? "\"" + history::moneyPlain(forecast->perDayRounded()) + "\"" : "null");
}

// The line --balance prints of a report: "123,45 р. на 17.12.2026 10:15, хватит примерно на
// 12 дн.", or that nothing was recorded yet.
std::u16string balanceLine(const BalanceReport& report, const Context& context)
{
    // The --all lines use this text too, after the account's name.
    if (!report.latest)
        return std::u16string(kNothingRecordedText);
    std::u16string line = history::moneyText(report.latest->kopecks, context.decimalSeparator) + u" р. на "
                          + history::dateTimeText(context.zone.localTime(report.latest->lastSeen));
    if (report.forecast)
        line += u", хватит примерно на " + text::number(report.forecast->daysLeft()) + u" дн.";
    return line;
}

// The latest record and the forecast of one account, as --balance prints them.
int printBalance(const Request& request, const Account& account, const Context& context)
{
    const BalanceReport report = reportOf(account, context);
    // A single account with nothing recorded prints nothing on standard output, only the message
    // on standard error, and exits 1.
    if (!report.latest) {
        context.output.err(std::u16string(kNothingRecordedText) + u"\n");
        return 1;
    }
    if (request.json)
        context.output.out(text::fromUtf8("{" + jsonMembers(report, context) + "}\n"));
    else
        context.output.out(balanceLine(report, context) + u"\n");
    return 0;
}

// --balance --all: a line (or a JSON object in one array) per account, each with its name;
// exit 1 when an account has nothing recorded yet.
int printAllBalances(const Request& request, const Context& context)
{
    // Set to 1 by any account with nothing recorded, but every account is still printed.
    int status = 0;
    std::string json;
    for (const Account& account : context.accounts) {
        const BalanceReport report = reportOf(account, context);
        if (!report.latest)
            status = 1;
        if (request.json) {
            // The first object opens the array with "[" and each later one is preceded by a comma.
            json += (json.empty() ? "[" : ",") + std::string("{\"login\":") + jsonString(account.login)
                    + ",\"name\":" + jsonString(account.name) + "," + jsonMembers(report, context) + "}";
        } else {
            context.output.out(account.name + u": " + balanceLine(report, context) + u"\n");
        }
    }
    if (request.json)
        context.output.out(text::fromUtf8((json.empty() ? "[" : json) + "]\n"));
    return status;
}

int printHistory(const Request& request, const Account& account, const Context& context)
{
    history::HistoryStore store(context.historyPath, context.clock, context.zone, {.createFile = false});
    std::vector<history::BalanceRecord> records = store.records(account.login);
    if (request.days) {
        // For example --days 7 gives since = now - 604800. A record last seen exactly at since is
        // kept, because only records strictly older are erased.
        const std::int64_t since = context.clock.utcSeconds() - *request.days * history::kSecondsPerDay;
        std::erase_if(records, [since](const history::BalanceRecord& record) { return record.lastSeen < since; });
    }
    // Exit 0 even when no record is left; the CSV then holds whatever scriptCsv writes for an
    // empty list.
    context.output.out(text::fromUtf8(history::scriptCsv(records, context.zone)));
    return 0;
}

// The account --account names (a login first, then a name); nothing when none has it.
const Account* findAccount(const std::u16string& wanted, const Context& context)
{
    // Logins are all tried before any name, so an exact login wins over another account whose name
    // matches it; names compare ignoring case. The pointer points into context.accounts.
    for (const Account& account : context.accounts) {
        if (account.login == wanted)
            return &account;
    }
    for (const Account& account : context.accounts) {
        if (text::equalsIgnoringCase(account.name, wanted))
            return &account;
    }
    return nullptr;
}

// "Дача (dacha), ivanov": the accounts as --account takes them.
std::u16string knownAccounts(const Context& context)
{
    std::u16string names;
    for (const Account& account : context.accounts) {
        if (!names.empty())
            names += u", ";
        // When the name equals the login only the login is shown; name "Дача" with login "dacha"
        // gives "Дача (dacha)".
        names += account.name == account.login ? account.login : account.name + u" (" + account.login + u")";
    }
    return names;
}

// Every account checked, one after another; a failure on standard error with the
// account's name. Then the balances of all.
int checkAll(const Request& request, const Context& context)
{
    // Every account is checked even after one fails. A Context without liveCheck counts each
    // account as failed, with an empty failure text.
    bool failed = false;
    for (const Account& account : context.accounts) {
        const LiveCheckResult result = context.liveCheck ? context.liveCheck(account) : LiveCheckResult{};
        if (!result.succeeded) {
            failed = true;
            context.output.err(account.name + u": " + result.failureText + u"\n");
        }
    }
    const int printed = printAllBalances(request, context);
    // A failed check decides the exit code; otherwise it is 1 only when some account has nothing
    // recorded.
    return failed ? 1 : printed;
}

} // namespace

Request parseArguments(const std::vector<std::u16string>& arguments)
{
    Request request;
    // Marks --days for the duplicate check and for the rule after the loop that --days needs
    // --history.
    bool daysGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        // Stays Invalid only in the unknown-argument branch, which returns at once; options end in
        // continue, so only a command reaches the check below.
        Action action = Action::Invalid;
        if (argument == u"--balance")
            action = Action::Balance;
        else if (argument == u"--check")
            action = Action::Check;
        else if (argument == u"--history")
            action = Action::History;
        else if (argument == u"--help")
            action = Action::Help;
        else if (argument == u"--version")
            action = Action::Version;
        else if (argument == u"--all") {
            if (request.all)
                return invalid(u"--all указан дважды");
            request.all = true;
            continue;
        } else if (argument == u"--account" || argument.starts_with(u"--account=")) {
            if (request.account)
                return invalid(u"--account указан дважды");
            if (argument == u"--account") {
                if (i + 1 == arguments.size())
                    return invalid(u"после --account нужен логин или имя аккаунта");
                request.account = arguments[++i];
            } else {
                // Drops the ten characters of "--account="; an empty value after the sign is kept
                // as an empty account name.
                request.account = argument.substr(10);
            }
            continue;
        } else if (argument == u"--json") {
            if (request.json)
                return invalid(u"--json указан дважды");
            request.json = true;
            continue;
        } else if (argument == u"--days" || argument.starts_with(u"--days=")) {
            if (daysGiven)
                return invalid(u"--days указан дважды");
            daysGiven = true;
            std::u16string value;
            if (argument == u"--days") {
                if (i + 1 == arguments.size())
                    return invalid(u"после --days нужно число дней");
                value = arguments[++i];
            } else {
                // Drops the seven characters of "--days=".
                value = argument.substr(7);
            }
            request.days = wholeNumber(value);
            if (!request.days)
                return invalid(u"число дней должно быть целым от 1 до " + text::number(kLongestDays) + u": " + value);
            continue;
        } else {
            return invalid(u"неизвестный параметр: " + argument);
        }
        // A second command is rejected even when it repeats the first, because action is no longer
        // Window.
        if (request.action != Action::Window)
            return invalid(u"можно указать только одну команду");
        request.action = action;
    }
    // These checks run after the loop, so order doesn't matter: "--json --balance" is the same as
    // "--balance --json".
    if (request.json && request.action != Action::Balance && request.action != Action::Check)
        return invalid(u"--json только вместе с --balance или --check");
    if (daysGiven && request.action != Action::History)
        return invalid(u"--days только вместе с --history");
    if (request.all && request.action != Action::Balance && request.action != Action::Check)
        return invalid(u"--all только вместе с --balance или --check");
    if (request.account && request.all)
        return invalid(u"--account и --all вместе не указываются");
    // --account without a command would leave Window, so it is rejected rather than ignored.
    if (request.account
        && (request.action == Action::Help || request.action == Action::Version || request.action == Action::Window))
        return invalid(u"--account только вместе с --balance, --check или --history");
    return request;
}

int runCommand(const Request& request, const Context& context)
{
    // The account of a command about one: the first, or the one --account names.
    const Account noAccount;
    // noAccount keeps account non-null when there are no accounts, so every command below can
    // dereference it.
    const Account* account = context.accounts.empty() ? &noAccount : &context.accounts.front();
    if (request.account) {
        account = findAccount(*request.account, context);
        // An unknown account stops before any command runs, listing the known ones, with exit 2.
        if (!account) {
            context.output.err(u"Saldomon: неизвестный аккаунт: " + *request.account + u"\nИзвестные аккаунты: "
                               + knownAccounts(context) + u"\n");
            return 2;
        }
    }
    switch (request.action) {
    case Action::Balance: return request.all ? printAllBalances(request, context) : printBalance(request, *account, context);
    case Action::History: return printHistory(request, *account, context);
    case Action::Check: {
        if (request.all)
            return checkAll(request, context);
        // A missing liveCheck gives the default result: failed, with an empty text.
        const LiveCheckResult result = context.liveCheck ? context.liveCheck(*account) : LiveCheckResult{};
        if (!result.succeeded) {
            context.output.err(result.failureText + u"\n");
            return 1;
        }
        // A successful check has already recorded its balance, so printing reads it back from the
        // history file.
        return printBalance(request, *account, context);
    }
    case Action::Help:
        context.output.out(u"Saldomon " + context.version + u": баланс счёта Tivanet, его история и прогноз.\n\n"
                           + std::u16string(kUsage));
        return 0;
    case Action::Version: context.output.out(u"Saldomon " + context.version + u"\n"); return 0;
    // Both fall through to the usage on standard error with exit 2; for Window the problem text is
    // empty.
    case Action::Window:
    case Action::Invalid: break;
    }
    context.output.err(u"Saldomon: " + request.problem + u"\n" + std::u16string(kUsage));
    return 2;
}

} // namespace cli
