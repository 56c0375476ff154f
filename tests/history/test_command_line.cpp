// The command line: its arguments, and its exact outputs and exit codes against a
// prepared history in Moscow time.

#include "HistoryFakes.h"
#include "TestSupport.h"
#include "cli/CommandLine.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <functional>

using cli::Action;
using cli::parseArguments;

namespace {

// One expected outcome of parseArguments. json defaults to false and days to none, so most cases
// name only the arguments and the action.
struct ParseCase {
    ParseCase(std::vector<std::u16string> arguments, Action action, bool json = false,
              std::optional<std::int64_t> days = std::nullopt)
        : arguments(std::move(arguments)), action(action), json(json), days(days) {}
    std::vector<std::u16string> arguments;
    Action action;
    bool json;
    std::optional<std::int64_t> days;
};

// Options may come before the action ("--json --balance", "--days 30 --history"), and --days takes
// its number either as the next argument or after "=".
TEST(CommandLine, ArgumentsThatMakeSense)
{
    for (const ParseCase& c : {
             ParseCase{{}, Action::Window},
             ParseCase{{u"--balance"}, Action::Balance},
             ParseCase{{u"--balance", u"--json"}, Action::Balance, true},
             ParseCase{{u"--json", u"--balance"}, Action::Balance, true},
             ParseCase{{u"--check"}, Action::Check},
             ParseCase{{u"--check", u"--json"}, Action::Check, true},
             ParseCase{{u"--history"}, Action::History},
             ParseCase{{u"--history", u"--days", u"7"}, Action::History, false, 7},
             ParseCase{{u"--days", u"30", u"--history"}, Action::History, false, 30},
             ParseCase{{u"--history", u"--days=90"}, Action::History, false, 90},
             ParseCase{{u"--help"}, Action::Help},
             ParseCase{{u"--version"}, Action::Version},
         }) {
        const cli::Request request = parseArguments(c.arguments);
        // The parser's problem text is streamed only when the action differs, to show why a case
        // was rejected.
        EXPECT_EQ(request.action, c.action) << Utf8(request.problem);
        EXPECT_EQ(request.json, c.json);
        EXPECT_EQ(request.days, c.days);
    }
}

// Each list must give Invalid with a non-empty problem. The lists cover unknown, short and bare
// words, two actions, repeated options, and --json without --balance or --check. They also cover
// --days without --history, and a count that is missing, zero, negative, not digits, trailing
// letters or empty.
TEST(CommandLine, ArgumentsThatDoNot)
{
    for (const std::vector<std::u16string>& arguments : std::vector<std::vector<std::u16string>>{
             {u"--foo"}, {u"-h"}, {u"balance"}, {u""}, {u"--balance", u"--history"}, {u"--balance", u"--balance"},
             {u"--json"}, {u"--history", u"--json"}, {u"--days", u"7"}, {u"--balance", u"--days", u"7"},
             {u"--history", u"--days"}, {u"--history", u"--days", u"0"}, {u"--history", u"--days", u"-1"},
             {u"--history", u"--days", u"семь"}, {u"--history", u"--days", u"7x"}, {u"--history", u"--days="},
             {u"--history", u"--days", u"1", u"--days", u"2"}, {u"--balance", u"--json", u"--json"},
             {u"--help", u"--version"}}) {
        // Names the failing case by its first argument. The empty list traces as "".
        SCOPED_TRACE(arguments.empty() ? "" : Utf8(arguments[0]));
        const cli::Request request = parseArguments(arguments);
        EXPECT_EQ(request.action, Action::Invalid);
        EXPECT_FALSE(request.problem.empty());
    }
}

// Gathers both streams as UTF-8 so tests compare exact bytes. Text accumulates across runs until a
// test resets it with output = {}.
class Captured : public cli::Output {
public:
    void out(std::u16string_view text) override { stdoutText += Utf8(text); }
    void err(std::u16string_view text) override { stderrText += Utf8(text); }
    std::string stdoutText;
    std::string stderrText;
};

// A history of two logins: ivanov's balance fell from 164,60 to 123,45 in four days (10,29
// a day, 12 days left), petrov's was seen once.
class CommandLineRun : public testing::Test {
protected:
    // Writes the prepared history with a store that lives only in this constructor, moving the
    // clock before each record. Ivanov falls 41,15 over exactly four days: 4115 / 4 = 1028,75
    // kopecks a day, shown as 10,29. His 12345 lasts 12345 / 1028,75 = 12 days. Petrov's 20:00 UTC
    // is 23:00 in Moscow. The clock ends at 12:00 UTC, which is 15:00 Moscow, as the commands'
    // "now".
    CommandLineRun()
    {
        history::HistoryStore store(U(path), clock, kMoscow);
        clock.now = Utc("2026-12-13 07:15:00");
        store.recordBalance(u"ivanov", 16460);
        clock.now = Utc("2026-12-17 07:15:00");
        store.recordBalance(u"ivanov", 12345);
        clock.now = Utc("2026-12-16 20:00:00");
        store.recordBalance(u"petrov", 50000);
        clock.now = Utc("2026-12-17 12:00:00");
    }

    // Runs the command line for login; the exit code.
    int run(std::vector<std::u16string> arguments, const char* login = "ivanov")
    {
        // The single account uses the login as its name too, so text output carries no name
        // prefix.
        return runFor(std::move(arguments), {{U(login), U(login)}});
    }

    // Runs the command line for these accounts; the exit code.
    int runFor(std::vector<std::u16string> arguments, std::vector<cli::Account> accounts)
    {
        // Decimal comma for text output, the version string, and a live-check callback that logs
        // each login before calling liveCheck. Tests that run --check set liveCheck first, since
        // an empty std::function throws when called.
        const cli::Context context{output,
                                   clock,
                                   kMoscow,
                                   u',',
                                   U(path),
                                   std::move(accounts),
                                   u"1.0.1.23",
                                   [this](const cli::Account& account) {
                                       checked.push_back(Utf8(account.login));
                                       return liveCheck();
                                   }};
        // Parsing and running happen together, so an Invalid request reaches runCommand, which
        // gives exit code 2 with usage text.
        return cli::runCommand(parseArguments(arguments), context);
    }

    // Declared before path, so the folder exists when path is built from it.
    TempDir dir;
    std::string path = dir.file("history.db");
    FakeUtcClock clock;
    Captured output;
    std::function<cli::LiveCheckResult()> liveCheck;
    // Lets multi-account tests check the order and count of live checks.
    std::vector<std::string> checked; // the logins checked, in order
};

TEST_F(CommandLineRun, Balance)
{
    EXPECT_EQ(run({u"--balance"}), 0);
    EXPECT_EQ(output.stdoutText, "123,45 р. на 17.12.2026 10:15, хватит примерно на 12 дн.\n");
    EXPECT_EQ(output.stderrText, "");
}

// JSON uses a decimal point whatever the text separator is, and an ISO time with the zone's +03:00
// offset.
TEST_F(CommandLineRun, BalanceAsJson)
{
    EXPECT_EQ(run({u"--balance", u"--json"}), 0);
    EXPECT_EQ(output.stdoutText, "{\"balance\":\"123.45\",\"checked_at\":\"2026-12-17T10:15:00+03:00\",\"days_left\":12,"
                                 "\"spending_per_day\":\"10.29\"}\n");
}

// Petrov has a single record, so there is no forecast: the text line drops the days clause and
// JSON gives nulls. Output is not reset between the two runs, so both lines are expected together.
TEST_F(CommandLineRun, BalanceWithoutForecast)
{
    EXPECT_EQ(run({u"--balance"}, "petrov"), 0);
    EXPECT_EQ(run({u"--balance", u"--json"}, "petrov"), 0);
    EXPECT_EQ(output.stdoutText, "500,00 р. на 16.12.2026 23:00\n"
                                 "{\"balance\":\"500.00\",\"checked_at\":\"2026-12-16T23:00:00+03:00\","
                                 "\"days_left\":null,\"spending_per_day\":null}\n");
}

// A login with no records gives exit code 1, a stderr message and nothing on stdout, in text and
// JSON alike.
TEST_F(CommandLineRun, NothingRecordedYet)
{
    for (const auto& arguments : {std::vector<std::u16string>{u"--balance"}, {u"--balance", u"--json"}}) {
        output = {};
        EXPECT_EQ(run(arguments, "sidorov"), 1);
        EXPECT_EQ(output.stdoutText, "");
        EXPECT_EQ(output.stderrText, "Баланс ещё не проверялся.\n");
    }
    // No history file at all: the same, and none is made.
    path = dir.file("elsewhere.db");
    output = {};
    EXPECT_EQ(run({u"--balance"}), 1);
    EXPECT_EQ(output.stderrText, "Баланс ещё не проверялся.\n");
    EXPECT_FALSE(Exists(path));
}

// The change column is the difference from the previous shown row, empty for the first. With
// --days 2 the 13th is outside the window, so the 17th row stands alone with no change. An unknown
// login still exits 0 with just the header, unlike --balance.
TEST_F(CommandLineRun, History)
{
    EXPECT_EQ(run({u"--history"}), 0);
    EXPECT_EQ(output.stdoutText, "time,balance,change\n"
                                 "2026-12-13T10:15:00+03:00,164.60,\n"
                                 "2026-12-17T10:15:00+03:00,123.45,-41.15\n");
    output = {};
    EXPECT_EQ(run({u"--history", u"--days", u"2"}), 0);
    EXPECT_EQ(output.stdoutText, "time,balance,change\n"
                                 "2026-12-17T10:15:00+03:00,123.45,\n");
    output = {};
    EXPECT_EQ(run({u"--history"}, "sidorov"), 0);
    EXPECT_EQ(output.stdoutText, "time,balance,change\n");
    EXPECT_EQ(output.stderrText, "");
}

TEST_F(CommandLineRun, HelpVersionAndUsage)
{
    EXPECT_EQ(run({u"--version"}), 0);
    EXPECT_EQ(output.stdoutText, "Saldomon 1.0.1.23\n");
    output = {};
    EXPECT_EQ(run({u"--help"}), 0);
    EXPECT_EQ(output.stdoutText.rfind("Saldomon 1.0.1.23: ", 0), 0u) << output.stdoutText;
    for (const char* option : {"--balance", "--json", "--check", "--history", "--days N", "--help", "--version"})
        EXPECT_NE(output.stdoutText.find(option), std::string::npos) << option;
    EXPECT_EQ(output.stderrText, "");
    const std::string help = output.stdoutText;

    output = {};
    EXPECT_EQ(run({u"--foo"}), 2);
    EXPECT_EQ(output.stdoutText, "");
    EXPECT_EQ(output.stderrText.rfind("Saldomon: неизвестный параметр: --foo\nИспользование: Saldomon", 0), 0u)
        << output.stderrText;
    // Everything from "Использование" on in the error must occur verbatim inside the help text.
    EXPECT_NE(help.find(output.stderrText.substr(output.stderrText.find("Использование"))), std::string::npos)
        << "the usage is the help's";
}

// The live check stands in for a real one by writing a new record. --check then prints from the
// history, with the forecast now counting the 12000 seen at 15:00 Moscow.
TEST_F(CommandLineRun, CheckRecordsThenPrintsOrTellsTheFailure)
{
    liveCheck = [&] {
        clock.now = Utc("2026-12-17 12:00:00");
        // The temporary store is destroyed at the end of this statement, so the record is in the
        // file before the command reads it.
        history::HistoryStore(U(path), clock, kMoscow).recordBalance(u"ivanov", 12000);
        return cli::LiveCheckResult{true, {}};
    };
    EXPECT_EQ(run({u"--check"}), 0);
    EXPECT_EQ(output.stdoutText, "120,00 р. на 17.12.2026 15:00, хватит примерно на 11 дн.\n");

    output = {};
    // On failure the result's message goes to stderr as given and stdout stays empty, even with
    // --json.
    liveCheck = [] { return cli::LiveCheckResult{false, u"ОШИБКА! Не удалось проверить баланс."}; };
    EXPECT_EQ(run({u"--check", u"--json"}), 1);
    EXPECT_EQ(output.stdoutText, "");
    EXPECT_EQ(output.stderrText, "ОШИБКА! Не удалось проверить баланс.\n");
}

// Several accounts: "ivanov" first, "petrov" named "Дача", and "sidorov" ("Родители")
// with nothing recorded yet.
const std::vector<cli::Account> kAccounts = {
    {u"ivanov", u"ivanov"}, {u"petrov", u"Дача"}, {u"sidorov", u"Родители"}};

// Without --account the first account is used, and its line carries no name prefix.
TEST_F(CommandLineRun, EveryCommandKeepsItsOutputForTheFirstAccount)
{
    EXPECT_EQ(runFor({u"--balance"}, kAccounts), 0);
    EXPECT_EQ(output.stdoutText, "123,45 р. на 17.12.2026 10:15, хватит примерно на 12 дн.\n");
}

// An account can be picked by login, by name, by name in other letter case ("дача"), or with the
// --account=VALUE form.
TEST_F(CommandLineRun, AccountPicksAnotherByItsLoginOrName)
{
    for (const char16_t* wanted : {u"petrov", u"Дача", u"дача", u"--account=Дача"}) {
        output = {};
        const std::u16string argument(wanted);
        const std::vector<std::u16string> arguments = argument.starts_with(u"--")
            ? std::vector<std::u16string>{u"--balance", argument}
            : std::vector<std::u16string>{u"--balance", u"--account", argument};
        EXPECT_EQ(runFor(arguments, kAccounts), 0) << Utf8(argument);
        EXPECT_EQ(output.stdoutText.rfind("500,00 р. на 16.12.2026 23:00", 0), 0u) << output.stdoutText;
    }
    output = {};
    // Picking by name still leads to the usual missing-history result, exit code 1.
    EXPECT_EQ(runFor({u"--balance", u"--account", u"Родители"}, kAccounts), 1);
    EXPECT_EQ(output.stderrText, "Баланс ещё не проверялся.\n");
}

// The known accounts are listed by name, with the login in parentheses where it differs.
TEST_F(CommandLineRun, AnUnknownAccountIsAUsageErrorThatNamesTheKnownOnes)
{
    EXPECT_EQ(runFor({u"--history", u"--account", u"kuznetsov"}, kAccounts), 2);
    EXPECT_EQ(output.stdoutText, "");
    EXPECT_EQ(output.stderrText,
              "Saldomon: неизвестный аккаунт: kuznetsov\nИзвестные аккаунты: ivanov, Дача (petrov), Родители (sidorov)\n");
}

// With --all a missing history appears as that account's own line on stdout, and the exit code is
// 1 if any account has none. JSON gives an array whose objects start with login and name.
TEST_F(CommandLineRun, AllGivesALineOrAnObjectPerAccount)
{
    EXPECT_EQ(runFor({u"--balance", u"--all"}, kAccounts), 1) << "one account has nothing recorded";
    EXPECT_EQ(output.stdoutText, "ivanov: 123,45 р. на 17.12.2026 10:15, хватит примерно на 12 дн.\n"
                                 "Дача: 500,00 р. на 16.12.2026 23:00\n"
                                 "Родители: Баланс ещё не проверялся.\n");
    output = {};
    EXPECT_EQ(runFor({u"--balance", u"--json", u"--all"}, {kAccounts[0], kAccounts[1]}), 0);
    EXPECT_EQ(output.stdoutText,
              "[{\"login\":\"ivanov\",\"name\":\"ivanov\",\"balance\":\"123.45\","
              "\"checked_at\":\"2026-12-17T10:15:00+03:00\",\"days_left\":12,\"spending_per_day\":\"10.29\"},"
              "{\"login\":\"petrov\",\"name\":\"Дача\",\"balance\":\"500.00\","
              "\"checked_at\":\"2026-12-16T23:00:00+03:00\",\"days_left\":null,\"spending_per_day\":null}]\n");
}

// The second account's check fails, yet the third is still checked. The failure goes to stderr
// under the account's name, and the exit code is 1. The live check records nothing, so ivanov's
// line shows the prepared history.
TEST_F(CommandLineRun, CheckAllChecksEveryAccountAndTellsEachFailureByName)
{
    int calls = 0;
    liveCheck = [&] {
        return ++calls == 2 ? cli::LiveCheckResult{false, u"Портал не принял логин или пароль."}
                            : cli::LiveCheckResult{true, {}};
    };
    EXPECT_EQ(runFor({u"--check", u"--all"}, kAccounts), 1);
    EXPECT_EQ(checked, (std::vector<std::string>{"ivanov", "petrov", "sidorov"})) << "one after another";
    EXPECT_EQ(output.stderrText, "Дача: Портал не принял логин или пароль.\n");
    EXPECT_EQ(output.stdoutText.substr(0, output.stdoutText.find('\n')),
              "ivanov: 123,45 р. на 17.12.2026 10:15, хватит примерно на 12 дн.");
}

// --all is taken only with --balance or --check and never together with --account. --account needs
// a value and is not taken with --version, and --all may not repeat.
TEST_F(CommandLineRun, AllAndAccountAreTakenOnlyWhereTheyMeanSomething)
{
    for (const std::vector<std::u16string>& arguments : std::vector<std::vector<std::u16string>>{
             {u"--history", u"--all"}, {u"--balance", u"--all", u"--account", u"petrov"}, {u"--version", u"--account", u"x"},
             {u"--balance", u"--account"}, {u"--balance", u"--all", u"--all"}}) {
        EXPECT_EQ(parseArguments(arguments).action, cli::Action::Invalid) << Utf8(arguments.back());
    }
}

} // namespace
