#include "cli/CommandLine.h"

#include "history/Forecast.h"
#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "history/HistoryText.h"
#include "text/Text.h"

#include <charconv>

namespace cli {

namespace {

constexpr std::int64_t kLongestDays = 100000;

constexpr std::u16string_view kUsage =
    u"Использование: Saldomon [параметры]\n"
    u"  без параметров         программа в области уведомлений\n"
    u"  --balance [--json]     баланс последней проверки и на сколько дней его хватит\n"
    u"  --check [--json]       проверить баланс сейчас, записать и показать, как --balance\n"
    u"  --history [--days N]   история баланса в CSV (все записи или за последние N дней)\n"
    u"  --help                 эта справка\n"
    u"  --version              версия программы\n";

Request invalid(std::u16string problem)
{
    Request request;
    request.action = Action::Invalid;
    request.problem = std::move(problem);
    return request;
}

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

// The latest record and the forecast, as --balance prints them.
int printBalance(const Request& request, const Context& context)
{
    history::HistoryStore store(context.historyPath, context.clock, context.zone, {.createFile = false});
    const std::vector<history::BalanceRecord> records = store.records(context.login);
    if (records.empty()) {
        context.output.err(std::u16string(kNothingRecordedText) + u"\n");
        return 1;
    }
    const history::BalanceRecord& latest = records.back();
    const std::optional<history::Forecast> forecast = history::forecastOf(records);
    const LocalTime checkedAt = context.zone.localTime(latest.lastSeen);
    if (request.json) {
        std::string json = "{\"balance\":\"" + history::moneyPlain(latest.kopecks) + "\",\"checked_at\":\""
                           + history::isoText(checkedAt) + "\",\"days_left\":"
                           + (forecast ? std::to_string(forecast->daysLeft()) : "null") + ",\"spending_per_day\":"
                           + (forecast ? "\"" + history::moneyPlain(forecast->perDayRounded()) + "\"" : "null") + "}\n";
        context.output.out(text::fromUtf8(json));
        return 0;
    }
    std::u16string line = history::moneyText(latest.kopecks, context.decimalSeparator) + u" р. на "
                          + history::dateTimeText(checkedAt);
    if (forecast)
        line += u", хватит примерно на " + text::number(forecast->daysLeft()) + u" дн.";
    context.output.out(line + u"\n");
    return 0;
}

int printHistory(const Request& request, const Context& context)
{
    history::HistoryStore store(context.historyPath, context.clock, context.zone, {.createFile = false});
    std::vector<history::BalanceRecord> records = store.records(context.login);
    if (request.days) {
        const std::int64_t since = context.clock.utcSeconds() - *request.days * history::kSecondsPerDay;
        std::erase_if(records, [since](const history::BalanceRecord& record) { return record.lastSeen < since; });
    }
    context.output.out(text::fromUtf8(history::scriptCsv(records, context.zone)));
    return 0;
}

} // namespace

Request parseArguments(const std::vector<std::u16string>& arguments)
{
    Request request;
    bool daysGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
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
        else if (argument == u"--json") {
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
                value = argument.substr(7);
            }
            request.days = wholeNumber(value);
            if (!request.days)
                return invalid(u"число дней должно быть целым от 1 до " + text::number(kLongestDays) + u": " + value);
            continue;
        } else {
            return invalid(u"неизвестный параметр: " + argument);
        }
        if (request.action != Action::Window)
            return invalid(u"можно указать только одну команду");
        request.action = action;
    }
    if (request.json && request.action != Action::Balance && request.action != Action::Check)
        return invalid(u"--json только вместе с --balance или --check");
    if (daysGiven && request.action != Action::History)
        return invalid(u"--days только вместе с --history");
    return request;
}

int runCommand(const Request& request, const Context& context)
{
    switch (request.action) {
    case Action::Balance: return printBalance(request, context);
    case Action::History: return printHistory(request, context);
    case Action::Check: {
        const LiveCheckResult result = context.liveCheck ? context.liveCheck() : LiveCheckResult{};
        if (!result.succeeded) {
            context.output.err(result.failureText + u"\n");
            return 1;
        }
        return printBalance(request, context);
    }
    case Action::Help:
        context.output.out(u"Saldomon " + context.version + u": баланс счёта Tivanet, его история и прогноз.\n\n"
                           + std::u16string(kUsage));
        return 0;
    case Action::Version: context.output.out(u"Saldomon " + context.version + u"\n"); return 0;
    case Action::Window:
    case Action::Invalid: break;
    }
    context.output.err(u"Saldomon: " + request.problem + u"\n" + std::u16string(kUsage));
    return 2;
}

} // namespace cli
