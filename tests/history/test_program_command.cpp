// The command line inside the program: --check with the saved login and the password the
// window program would use, against a canned portal; what it records, prints and leaves.

#include "Fakes.h"
#include "HistoryFakes.h"
#include "MemoryAutostartLists.h"
#include "MemoryPasswordStore.h"
#include "ScriptedTransport.h"
#include "SystemCharsets.h"
#include "TestSupport.h"
#include "cli/ProgramCommand.h"
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kBalancePage = "<html><body><p>Актуальный баланс: <b>123,45 руб.</b></p></body></html>";
constexpr const char* kLoginFormPage =
    "<html><body><form><input name=\"oper_user\"><input type=\"password\" name=\"passwd\"></form></body></html>";

class Captured : public cli::Output {
public:
    void out(std::u16string_view text) override { stdoutText += Utf8(text); }
    void err(std::u16string_view text) override { stderrText += Utf8(text); }
    std::string stdoutText;
    std::string stderrText;
};

struct CheckCase {
    const char* what;
    std::string settings;                // settings.ini's "Настройки" lines
    std::optional<std::u16string> store; // the secret store's password
    std::string page;                    // the portal's answer to every request
    bool refuse = false;                 // the portal cannot be reached
    int exitCode;
    const char* stdoutText;
    const char* stderrText;
    const char* passwordSent; // nullptr: no login was tried
    bool copyKept = false;    // the page copy stays for a look, as after any failed check that read a page
};

class ProgramCommand : public testing::Test {
protected:
    int run(const CheckCase& c, std::vector<std::u16string> arguments = {u"--check"}, const std::string& more = {})
    {
        WriteFile(dir.file("settings.ini"), "[Настройки]\r\n" + c.settings
                                                + "\r\n[Подключение]\r\nАдресПортала=https://portal.test\r\n" + more);
        transport.otherwise([page = c.page](const SentRequest&) { return Answer(page); });
        transport.refuseConnections(c.refuse);
        store.stored = c.store;
        const platform::SystemServices system{
            .transport = transport,
            .charsets = SystemCharsets(),
            .passwordStore = store,
            .accountPasswordStore = accountStores.opener(),
            .clock = localClock,
            .utcClock = clock,
            .zone = kMoscow,
            .locale = locale,
            .autostart = autostart,
        };
        const cli::SystemParts parts{.executablePath = U(dir.file("Saldomon")), .system = system, .output = output};
        return cli::runProgramCommand(cli::parseArguments(arguments), parts);
    }

    // The password fields of the login POSTs, in order.
    std::vector<std::string> passwordsSent() const { return transport.fieldValues("passwd"); }

    // The password field of the login POST, when one was sent.
    std::optional<std::string> passwordSent() const
    {
        const std::vector<std::string> passwords = passwordsSent();
        return passwords.empty() ? std::nullopt : std::optional<std::string>(passwords.front());
    }

    TempDir dir;
    ScriptedTransport transport;
    MemoryStore store;
    MemoryAccountStores accountStores;
    MemoryAutostartLists autostart;
    FakeUtcClock clock{Utc("2026-12-17 07:15:00")};
    FakeClock localClock;
    FakeLocale locale;
    Captured output;
    LogCapture log;
};

TEST_F(ProgramCommand, CheckTakesTheSavedCredentialsRecordsAndPrints)
{
    const std::string legacy = "Логин=ivanov\r\nПароль=64656D6F313233"; // "demo123" in its legacy form
    for (const CheckCase& c : {
             CheckCase{"the store's password", "Логин=ivanov", u"s3cret", kBalancePage, false, 0,
                       "123,45 р. на 17.12.2026 10:15\n", "", "s3cret"},
             CheckCase{"the store's password before the legacy one", legacy, u"s3cret", kBalancePage, false, 0,
                       "123,45 р. на 17.12.2026 10:15\n", "", "s3cret"},
             CheckCase{"the legacy password as it stands", legacy, std::nullopt, kBalancePage, false, 0,
                       "123,45 р. на 17.12.2026 10:15\n", "", "demo123"},
             CheckCase{"a refused login", legacy, std::nullopt, kLoginFormPage, false, 1, "",
                       "Портал не принял логин или пароль.\n", "demo123", true},
             CheckCase{"no portal", legacy, std::nullopt, kBalancePage, true, 1, "",
                       "ОШИБКА! Не удалось проверить баланс.\n", "demo123"},
             CheckCase{"no password", "Логин=ivanov", std::nullopt, kBalancePage, false, 1, "",
                       "Введите логин и пароль.\n", nullptr},
             CheckCase{"no login", "", u"s3cret", kBalancePage, false, 1, "", "Введите логин и пароль.\n", nullptr},
         }) {
        SCOPED_TRACE(c.what);
        std::remove(dir.file("history.db").c_str());
        std::remove(dir.file("buf.txt").c_str());
        transport.clearSent();
        output = {};
        EXPECT_EQ(run(c), c.exitCode);
        EXPECT_EQ(output.stdoutText, c.stdoutText);
        EXPECT_EQ(output.stderrText, c.stderrText);
        EXPECT_EQ(passwordSent(), c.passwordSent ? std::optional<std::string>(c.passwordSent) : std::nullopt);

        history::HistoryStore history(dir.fileText("history.db"), clock, kMoscow, {.createFile = false});
        const std::vector<history::BalanceRecord> records = history.records(u"ivanov");
        if (c.exitCode == 0)
            EXPECT_EQ(records, (std::vector<history::BalanceRecord>{{clock.now, clock.now, 12345}}));
        else
            EXPECT_TRUE(records.empty());
        // A check that asked the portal and failed is kept as an attempt, as the window
        // program keeps it; without credentials nothing was asked.
        const bool asked = c.passwordSent != nullptr;
        EXPECT_EQ(history.lastFailure(u"ivanov"),
                  c.exitCode != 0 && asked ? std::optional<std::int64_t>(clock.now) : std::nullopt);
        // The legacy password stays where it was; nothing moves into the store.
        EXPECT_EQ(store.writes, 0);
        EXPECT_EQ(Exists(dir.file("buf.txt")), c.copyKept);
    }
}

TEST_F(ProgramCommand, CheckLeavesSettingsAsTheyWere)
{
    const CheckCase c{"", "Логин=ivanov\r\nПароль=64656D6F313233\r\nПорогДней=5", std::nullopt, kBalancePage,
                      false, 0, "", "", nullptr};
    EXPECT_EQ(run(c), 0);
    const std::string before = ReadFile(dir.file("settings.ini"));
    clock.now += kDay;
    EXPECT_EQ(run(c), 0);
    EXPECT_EQ(ReadFile(dir.file("settings.ini")), before);
    // A second check with the same balance only moves the record's last sight.
    history::HistoryStore history(dir.fileText("history.db"), clock, kMoscow);
    EXPECT_EQ(history.records(u"ivanov"),
              (std::vector<history::BalanceRecord>{{clock.now - kDay, clock.now, 12345}}));
}

// The accounts after the first: each checked with its own password from the secret store
// (never a legacy one of the file), each recorded under its login.
TEST_F(ProgramCommand, CheckAllTakesEachAccountsOwnPassword)
{
    accountStores.entries[u"petrov"].stored = u"dacha-secret";
    const CheckCase c{"", "Логин=ivanov\r\nПароль=64656D6F313233", std::nullopt, kBalancePage, false, 0, "", "", nullptr};
    const std::string more = "[Аккаунт 2]\r\nЛогин=petrov\r\nНазвание=Дача\r\nПароль=64656D6F313233\r\n"
                             "[Аккаунт 3]\r\nЛогин=sidorov\r\n";
    EXPECT_EQ(run(c, {u"--check", u"--all"}, more), 1) << "sidorov has no password";
    EXPECT_EQ(passwordsSent(), (std::vector<std::string>{"demo123", "dacha-secret"}));
    EXPECT_EQ(output.stderrText, "sidorov: Введите логин и пароль.\n");
    EXPECT_EQ(output.stdoutText, "ivanov: 123,45 р. на 17.12.2026 10:15\nДача: 123,45 р. на 17.12.2026 10:15\n"
                                 "sidorov: Баланс ещё не проверялся.\n");
    history::HistoryStore history(dir.fileText("history.db"), clock, kMoscow, {.createFile = false});
    EXPECT_EQ(history.records(u"petrov"), (std::vector<history::BalanceRecord>{{clock.now, clock.now, 12345}}));

    output = {};
    transport.clearSent();
    EXPECT_EQ(run(c, {u"--check", u"--account", u"Дача"}, more), 0);
    EXPECT_EQ(passwordsSent(), (std::vector<std::string>{"dacha-secret"}));
    EXPECT_EQ(output.stdoutText, "123,45 р. на 17.12.2026 10:15\n");
}

} // namespace
