// The balance history in the running program, on the shared fakes and a played portal:
// every check recorded (a failure only as its time), the forecast in the tray hint's second
// line and under the balance, the days-left notice once a day at or below "ПорогДней", a
// history started anew told once, a file that cannot be written never in the way of a
// check, and "История баланса..." with the model its window reads.

#include "ControllerTestFixture.h"
#include "FakePortal.h"

#include "history/HistoryStore.h"
#include "platform/Files.h"
#include "window/WindowDescription.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr std::int64_t kDay = 86400;
const std::u16string kNoticeOf2Days = u"Денег хватит примерно на 2 дн.\rРекомендуется ПОПОЛНИТЬ БАЛАНС.";

class ControllerHistoryTest : public ControllerTest {
protected:
    ControllerHistoryTest() { m_transport.refuseConnections(false); }

    // The controller of the demo account with its settings loaded.
    std::unique_ptr<controller::MainController> start(std::vector<std::string> settings = {})
    {
        settings.insert(settings.begin(), {"[Настройки]", "Логин=demo"});
        writeSettings(settings);
        m_store.stored = u"demo123";
        auto controller = make();
        controller->loadSettings();
        return controller;
    }
    // A day later (both clocks), the portal shows balance, the user checks.
    void checkNextDay(controller::MainController& controller, const std::string& balance, std::int64_t days = 1)
    {
        m_clock.now += days * kDay;
        m_utcClock.now += days * kDay;
        m_portal.accounts["demo"].balance = balance;
        controller.checkBalanceNow();
    }
    std::vector<history::BalanceRecord> records()
    {
        return history::HistoryStore(m_dir.fileText("history.db"), m_utcClock, m_zone).records(u"demo");
    }
    std::vector<std::u16string> noticeTexts() const
    {
        std::vector<std::u16string> texts;
        for (const FakeWindow::Notice& notice : m_window.notices) {
            EXPECT_EQ(notice.timeoutMs, 10000) << "as long as the low-balance notice";
            texts.push_back(notice.text);
        }
        return texts;
    }

    FakePortal m_portal{m_transport};
    LogCapture m_log;
};

TEST_F(ControllerHistoryTest, ChecksAreRecordedAndTheForecastShown)
{
    auto controller = start();
    EXPECT_EQ(m_window.forecast, u"") << "nothing recorded yet";
    checkNextDay(*controller, "100,00");
    checkNextDay(*controller, "90,00");
    checkNextDay(*controller, "80,00");
    EXPECT_EQ(m_window.hint, u"Баланс: 80,00 рублей") << "under three days: no forecast";
    EXPECT_EQ(m_window.forecast, u"");
    checkNextDay(*controller, "70,00");
    EXPECT_EQ(m_window.hint, u"Баланс: 70,00 рублей\rХватит примерно на 7 дн.");
    EXPECT_EQ(m_window.forecast, u"Хватит на 7 дн.");
    EXPECT_EQ(m_window.status(), u"Баланс: 70,00 р.");
    EXPECT_TRUE(m_window.notices.empty()) << "7 days are above ПорогДней (3)";
    ASSERT_EQ(records().size(), 4u);
    EXPECT_EQ(records().back(), (history::BalanceRecord{m_utcClock.now, m_utcClock.now, 7000}));
    EXPECT_EQ(m_window.entries("history changed").size(), 4u) << "an open window reads again after each";

    // The next start shows the recorded forecast before any check.
    m_window.forecast.clear();
    auto restarted = make();
    restarted->loadSettings();
    EXPECT_EQ(m_window.forecast, u"Хватит на 7 дн.");
    EXPECT_TRUE(m_dialogs.errors.empty());
}

TEST_F(ControllerHistoryTest, AFailedCheckKeepsOnlyItsTime)
{
    auto controller = start();
    checkNextDay(*controller, "100,00");
    const std::int64_t succeeded = m_utcClock.now;
    m_transport.refuseConnections();
    checkNextDay(*controller, "90,00");
    history::HistoryStore store(m_dir.fileText("history.db"), m_utcClock, m_zone);
    EXPECT_EQ(store.records(u"demo"), (std::vector<history::BalanceRecord>{{succeeded, succeeded, 10000}}));
    EXPECT_EQ(store.lastFailure(u"demo"), m_utcClock.now);
    EXPECT_EQ(m_window.hint.find(u"Хватит"), std::u16string::npos);

    // Empty fields ask nobody: no attempt to keep.
    const std::int64_t failed = m_utcClock.now;
    m_window.passwordText.clear();
    checkNextDay(*controller, "90,00");
    EXPECT_EQ(store.lastFailure(u"demo"), failed);
}

TEST_F(ControllerHistoryTest, DaysLeftNoticeOnceADayAtOrBelowTheThreshold)
{
    struct Case {
        const char* setting; // nullptr: none in the file (3)
        bool noticed;
    };
    for (const Case c : {Case{nullptr, true}, Case{"ПорогДней=2", true}, Case{"ПорогДней=1", false},
                         Case{"ПорогДней=0", false}}) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        ASSERT_TRUE(platform::RemoveFile(m_dir.fileText("history.db")));
        m_window.notices.clear();
        auto controller = start(c.setting ? std::vector<std::string>{c.setting} : std::vector<std::string>{});
        // 10,00 a day: 2 days left at 20,00.
        for (const char* balance : {"50,00", "40,00", "30,00", "20,00"})
            checkNextDay(*controller, balance);
        EXPECT_EQ(m_window.hint, u"Баланс: 20,00 рублей\rХватит примерно на 2 дн.");
        EXPECT_EQ(noticeTexts(), c.noticed ? std::vector<std::u16string>{kNoticeOf2Days} : std::vector<std::u16string>{});
        // Later the same day, and after a restart that day: not again.
        checkNextDay(*controller, "20,00", 0);
        auto restarted = make();
        restarted->loadSettings();
        restarted->checkBalanceNow();
        EXPECT_EQ(m_window.notices.size(), c.noticed ? 1u : 0u);
        // The next day: again.
        checkNextDay(*restarted, "19,00");
        EXPECT_EQ(m_window.notices.size(), c.noticed ? 2u : 0u);
    }
}

TEST_F(ControllerHistoryTest, AHistoryStartedAnewIsToldOnceInTheStatusLine)
{
    const std::u16string restartText = u"История баланса начата заново: старый файл повреждён.";
    // Found at the start, when the forecast is read.
    WriteFile(m_dir.file("history.db"), std::string(4096, 'Z'));
    auto controller = start();
    EXPECT_EQ(m_window.status(), restartText);
    checkNextDay(*controller, "100,00");
    EXPECT_EQ(m_window.status(), u"Баланс: 100,00 р.");

    // Found at a check: its display ends with it, the next one's does not.
    controller.reset();
    WriteFile(m_dir.file("history.db"), std::string(4096, 'Z'));
    m_window.loginText.clear();
    controller = make();
    m_window.loginText = u"demo";
    checkNextDay(*controller, "90,00");
    EXPECT_EQ(m_window.status(), restartText);
    EXPECT_EQ(m_window.hint, u"Баланс: 90,00 рублей");
    checkNextDay(*controller, "80,00");
    EXPECT_EQ(m_window.status(), u"Баланс: 80,00 р.");
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(ControllerHistoryTest, AFileThatCannotBeWrittenNeverStopsACheck)
{
    auto controller = start();
    checkNextDay(*controller, "100,00");
    controller.reset();
    // A file of a newer version of the program is left alone: nothing is written to it.
    const auto balanceRows = [this] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(m_dir.file("history.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM balance", -1, &statement, nullptr);
        const int rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_dir.file("history.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    controller = start();
    checkNextDay(*controller, "90,00");
    EXPECT_EQ(m_window.label, u"90 руб.");
    EXPECT_EQ(m_window.status(), u"Баланс: 90,00 р.");
    EXPECT_EQ(m_window.hint, u"Баланс: 90,00 рублей");
    EXPECT_TRUE(m_dialogs.errors.empty());
    EXPECT_TRUE(m_log.contains("newer version")) << m_log.all();
    EXPECT_EQ(balanceRows(), 1);
}

TEST_F(ControllerHistoryTest, TheHistoryCommandOpensTheWindowOnTheLoginsRecords)
{
    auto controller = start();
    checkNextDay(*controller, "100,00");
    checkNextDay(*controller, "90,00");
    m_window.journal.clear();
    controller->run(window::Command::ShowHistory, false);
    EXPECT_EQ(m_window.journal, std::vector<std::string>{"history shown"});

    const std::unique_ptr<history::HistoryBrowser> browser = controller->browseHistory();
    browser->reload();
    EXPECT_EQ(browser->range(), history::ChartRange::Month);
    EXPECT_EQ(browser->model().records, records());
    EXPECT_EQ(browser->totals().front(), u"Расход: 10,00 р.");
    // Another login in the window: its own (no) records at the next reading.
    m_window.loginText = u"petrov";
    browser->reload();
    EXPECT_TRUE(browser->model().records.empty());
}

} // namespace
