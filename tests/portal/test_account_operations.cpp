// Card activation and promised payment against the demo portal over real HTTPS, with the
// 50-second wait replaced by one that waits for the portal (or changes its balance).
// The test runs with Russian regional settings: "," is the decimal separator and dates
// read dd.MM.yyyy.

#include "money/Money.h"
#include "monitor/BalanceMonitor.h"
#include "monitor/HttpClient.h"
#include "portal/AccountOperations.h"

#include "DemoPortal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Russian regional settings for this whole test program, set before main() creates the
// application object. Qt takes them from the environment even where glibc has no ru_RU
// locale compiled, so the test reads the same on any machine.
[[maybe_unused]] const bool kRussianSettings = [] { return qputenv("LC_ALL", "ru_RU.UTF-8"); }();

using Button = OperationsView::Button;
using Fields = QList<QPair<QString, QString>>;

const QString kLogin = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo123");
const QString kPinTooShort = QStringLiteral("Необходимо указать 16-ти значный пин-код с карточки.");
const QString kProcessing = QStringLiteral("Обработка данных, ждём минутку...");
const QString kFailure = QStringLiteral("ОШИБКА во время выполнения активации.");
const QString kCardUnchanged = QStringLiteral("ОШИБКА. Некорректные данные.");
const QString kClaimUnchanged = QStringLiteral("ОШИБКА. Непрокатило, грошей не дали :(");
const QString kCheckDone = QStringLiteral("Готово."); // the balance query's last text

// Everything the operation does to the window, in one ordered list, so that the tests
// can check the order (box before status text, timer after the box, and so on).
struct Recorder {
    QStringList events;
    void add(const QString& event) { events.append(event); }
    QStringList startingWith(const QString& prefix) const
    {
        QStringList matching;
        for (const QString& event : events)
            if (event.startsWith(prefix))
                matching.append(event);
        return matching;
    }
    qsizetype indexOf(const QString& event) const { return events.indexOf(event); }
};

class FakeStatus : public StatusLine {
public:
    explicit FakeStatus(Recorder& recorder) : m_recorder(recorder) { }
    void setStatus(const QString& text) override
    {
        m_text = text;
        m_recorder.add(QStringLiteral("status:") + text);
    }
    QString status() const override { return m_text; }
    void processEvents() override
    {
        m_recorder.add(QStringLiteral("process"));
        QCoreApplication::processEvents();
    }

private:
    Recorder& m_recorder;
    QString m_text = QStringLiteral("(untouched)");
};

class FakeWindow : public OperationsView, public BalanceView {
public:
    explicit FakeWindow(Recorder& recorder) : m_recorder(recorder) { }
    QString pin;
    QString amount = QStringLiteral("2");

    QString pinText() const override { return pin; }
    QString amountText() const override { return amount; }
    void setButtonEnabled(Button button, bool enabled) override
    {
        m_recorder.add(QStringLiteral("%1 %2").arg(enabled ? "enable" : "disable",
                                                   button == Button::Activate ? "sButton1" : "sButton2"));
    }
    void focusPin() override { m_recorder.add(QStringLiteral("focus sEdit2")); }

    QString login() const override { return kLogin; }
    QString password() const override { return kPassword; }
    bool autoUpdateChecked() const override { return false; }
    void setBalanceLabel(const QString&) override { }
    void setTrayHint(const QString&) override { }
    void showBalloon(const QString&, int) override { }

private:
    Recorder& m_recorder;
};

class FakeDialogs : public Dialogs {
public:
    explicit FakeDialogs(Recorder& recorder) : m_recorder(recorder) { }
    Answer answer = Answer::Yes;
    QString askedCaption;
    QString askedText;

    void showMessage(const QString& text) override { m_recorder.add(QStringLiteral("box:") + text); }
    Answer askYesNoCancel(const QString& caption, const QString& text) override
    {
        askedCaption = caption;
        askedText = text;
        m_recorder.add(QStringLiteral("ask"));
        return answer;
    }
    void showError(const QString& text) override { m_recorder.add(QStringLiteral("error:") + text); }

private:
    Recorder& m_recorder;
};

class FakeTimer : public CheckTimer {
public:
    explicit FakeTimer(Recorder& recorder) : m_recorder(recorder) { }
    std::int64_t interval() const override { return m_interval; }
    void setInterval(std::int64_t ms) override
    {
        m_interval = ms;
        m_recorder.add(QStringLiteral("timer interval %1").arg(ms));
    }
    void restart(std::int64_t ms) override
    {
        m_interval = ms;
        m_recorder.add(QStringLiteral("timer restart %1").arg(ms));
    }

private:
    Recorder& m_recorder;
    std::int64_t m_interval = 3600000;
};

class FixedClock : public Clock {
public:
    std::int64_t localSeconds() const override { return 1709000000; }
    QDate today() const override { return QDate(2024, 2, 27); }
};

} // namespace

class AccountOperationsTest : public ::testing::Test {
protected:
    // Each test gets its own portal: card PINs work only once and balances change.
    void startPortal(QMap<QString, QString> pins = {}, const QString& balance = QStringLiteral("123,45"))
    {
        DemoPortalOptions options;
        options.accounts = { { kLogin, kPassword, balance } };
        options.pins = std::move(pins);
        // Long enough that the balance read right after the POSTs would not show it yet.
        options.applyDelaySeconds = 0.5;
        ASSERT_TRUE(m_portal.start(options)) << m_portal.diagnostics().toStdString();
        m_http.setTrustedCertificates(m_portal.caPath());
        m_portalBase = m_portal.baseUrl();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_EQ(UserDecimalSeparator(), QChar(u',')) << "the test expects Russian regional settings";
    }

    AccountOperations& operations()
    {
        if (!m_monitor)
            m_monitor.emplace(m_http, m_state, m_status, m_window, m_clock, m_folder.path() + u'/', m_portalBase);
        if (!m_operations)
            m_operations.emplace(m_http, *m_monitor, m_status, m_window, m_dialogs, m_timer, m_clock,
                                 m_portalBase, [this] {
                                     ++m_waits;
                                     m_recorder.add(QStringLiteral("wait"));
                                     if (m_duringWait)
                                         m_duringWait();
                                 });
        return *m_operations;
    }

    QString balance() { return m_portal.state()["accounts"][kLogin]["balance"].toString(); }

    // The portal applies payments a moment after the POST; wait for it as the 50 seconds
    // would. Gives up after a generous limit and lets the test see the unchanged balance.
    void waitForBalanceChange()
    {
        const QString before = balance();
        QDeadlineTimer limit(20000);
        while (balance() == before && !limit.hasExpired())
            QThread::msleep(50);
    }

    QList<Fields> payactPosts()
    {
        QList<Fields> posts;
        for (const QJsonObject& request : m_portal.requestsTo(QStringLiteral("/payact.html"))) {
            EXPECT_EQ(request["method"].toString(), QStringLiteral("POST"));
            posts.append(DemoPortal::fields(request));
        }
        return posts;
    }

    QStringList ourStatusTexts() const
    {
        QStringList texts;
        for (const QString& event : m_recorder.startingWith(QStringLiteral("status:")))
            texts.append(event.mid(7));
        return texts;
    }

    DemoPortal m_portal;
    QTemporaryDir m_folder;
    HttpClient m_http;
    RunState m_state;
    Recorder m_recorder;
    FakeStatus m_status { m_recorder };
    FakeWindow m_window { m_recorder };
    FakeDialogs m_dialogs { m_recorder };
    FakeTimer m_timer { m_recorder };
    FixedClock m_clock;
    QString m_portalBase;
    int m_waits = 0;
    std::function<void()> m_duringWait;
    std::optional<BalanceMonitor> m_monitor;
    std::optional<AccountOperations> m_operations;
};

// ---- Card activation -------------------------------------------------------------------

TEST_F(AccountOperationsTest, ShortPinIsRefusedWithoutSendingAnything)
{
    startPortal();
    for (const QString& pin : { QString(), QStringLiteral("123456789012345"), QStringLiteral("ABCDEFGHIJKLMNO") }) {
        m_recorder.events.clear();
        m_window.pin = pin;
        operations().sButton1Click();
        EXPECT_EQ(m_recorder.events,
                  (QStringList { "disable sButton1", "box:" + kPinTooShort, "enable sButton1", "focus sEdit2" }))
            << pin.size() << " characters";
    }
    EXPECT_TRUE(m_portal.requests().isEmpty());
    EXPECT_EQ(m_waits, 0);
    EXPECT_EQ(m_status.status(), QStringLiteral("(untouched)"));
}

TEST_F(AccountOperationsTest, SixteenCharacterPinWithLettersGoesOnTheWireInOrder)
{
    startPortal();
    m_window.pin = QStringLiteral("ABcd1234 +&=%Жz9");
    operations().sButton1Click();

    const QList<Fields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_TRUE(posts[0].isEmpty()) << "the first POST carries no fields";
    EXPECT_EQ(posts[1], (Fields { { "live", "formexpay" },
                                  { "expay", "ABcd1234 +&=%Жz9" },
                                  { "expay1", "ABcd1234" },
                                  { "expay2", " +&=%Жz9" } }));
    // The session of the balance query goes with the operation's POSTs.
    for (const QJsonObject& request : m_portal.requestsTo(QStringLiteral("/payact.html"))) {
        bool withCookie = false;
        for (const QJsonValue& header : request["headers"].toArray())
            withCookie |= header.toArray().at(0).toString().compare("Cookie", Qt::CaseInsensitive) == 0;
        EXPECT_TRUE(withCookie);
    }
}

TEST_F(AccountOperationsTest, CardWithUnchangedBalanceShowsBoxThenStatusAndLeavesTheTimer)
{
    startPortal({ { "1111222233334444", "5" } });
    m_window.pin = QStringLiteral("9999888877776666"); // unknown to the portal
    operations().sButton1Click();

    const QStringList& events = m_recorder.events;
    EXPECT_EQ(events.first(), QStringLiteral("disable sButton1"));
    const qsizetype start = m_recorder.indexOf("status:Активация карты...");
    const qsizetype processing = m_recorder.indexOf("status:" + kProcessing);
    const qsizetype wait = m_recorder.indexOf("wait");
    const qsizetype box = m_recorder.indexOf("box:" + kCardUnchanged);
    ASSERT_GE(start, 0);
    EXPECT_EQ(events[start + 1], QStringLiteral("process"));
    EXPECT_EQ(events[processing + 1], QStringLiteral("process"));
    EXPECT_LT(start, processing);
    EXPECT_LT(processing, wait);
    EXPECT_LT(wait, box);
    // After the box: the same text in the status line, then the closing step.
    EXPECT_EQ(events.mid(box), (QStringList { "box:" + kCardUnchanged, "status:" + kCardUnchanged, "process",
                                              "enable sButton1", "focus sEdit2" }));
    // The balance was read before the start text and again after the wait.
    EXPECT_EQ(m_recorder.startingWith("status:" + kCheckDone).size(), 2);
    EXPECT_LT(m_recorder.indexOf("status:" + kCheckDone), start);
    EXPECT_TRUE(m_recorder.startingWith("timer").isEmpty());
    EXPECT_EQ(m_waits, 1);
}

struct CardRise {
    const char* name;
    QString nominal;
    QString difference;
};

class CardSuccess : public AccountOperationsTest, public ::testing::WithParamInterface<CardRise> { };

TEST_P(CardSuccess, ReportsTheRiseAndRestartsTimer1)
{
    const CardRise& rise = GetParam();
    startPortal({ { "ABCD1234EFGH5678", rise.nominal } });
    m_window.pin = QStringLiteral("ABCD1234EFGH5678");
    m_duringWait = [this] { waitForBalanceChange(); };
    operations().sButton1Click();

    const QString boxText = "Карта номиналом " + rise.difference + " р. \rуспешно активирована!";
    const QString statusText = "Карта, номиналом " + rise.difference + " рублей успешно активирована!";
    const qsizetype box = m_recorder.indexOf("box:" + boxText);
    ASSERT_GE(box, 0) << m_recorder.events.join(" | ").toStdString();
    EXPECT_EQ(m_recorder.events.mid(box),
              (QStringList { "box:" + boxText, "status:" + statusText, "process", "timer restart 5000",
                             "enable sButton1", "focus sEdit2" }));
    EXPECT_EQ(m_timer.interval(), 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Nominals, CardSuccess,
    ::testing::Values(CardRise { "FiveRoubles", "5", "5,00" },
                      CardRise { "GroupedWithKopecks", "1234,5", "1 234,50" },
                      CardRise { "Kopecks", "0,05", "0,05" }),
    [](const ::testing::TestParamInfo<CardRise>& info) { return std::string(info.param.name); });

TEST_F(AccountOperationsTest, LowerBalanceAfterTheWaitSaysNothing)
{
    startPortal();
    m_window.pin = QStringLiteral("0000000000000000");
    // A charge posted during the wait.
    m_duringWait = [this] { ASSERT_TRUE(m_portal.setBalance(kLogin, QStringLiteral("100,00"))); };
    operations().sButton1Click();

    EXPECT_TRUE(m_recorder.startingWith("box:").isEmpty());
    EXPECT_TRUE(m_recorder.startingWith("timer").isEmpty());
    const qsizetype wait = m_recorder.indexOf("wait");
    ASSERT_GE(wait, 0);
    // After the wait only the balance query writes to the status line.
    const QStringList afterWait = m_recorder.events.mid(wait);
    EXPECT_EQ(afterWait.last(), QStringLiteral("focus sEdit2"));
    EXPECT_EQ(afterWait[afterWait.size() - 2], QStringLiteral("enable sButton1"));
    EXPECT_EQ(m_status.status(), kCheckDone);
}

struct RefusedCase {
    const char* name;
    bool card;
};

class RefusedConnection : public AccountOperationsTest, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RefusedConnection, FailsAtOnceWithoutTheWait)
{
    startPortal();
    m_portal.stop(); // the port is closed now: connections are refused
    m_window.pin = QStringLiteral("ABCD1234EFGH5678");
    const QString button = GetParam().card ? "sButton1" : "sButton2";
    if (GetParam().card)
        operations().sButton1Click();
    else
        operations().sButton2Click();

    EXPECT_EQ(m_waits, 0);
    EXPECT_TRUE(m_recorder.startingWith("box:").isEmpty());
    EXPECT_TRUE(m_recorder.startingWith("timer").isEmpty());
    const QString startText = GetParam().card ? "Активация карты..." : "Пробуем одолжить грошей...";
    const qsizetype start = m_recorder.indexOf("status:" + startText);
    ASSERT_GE(start, 0);
    // Straight from the start text to the failure: no processing text, no second query.
    EXPECT_EQ(m_recorder.events.mid(start),
              (QStringList { "status:" + startText, "process", "status:" + kFailure, "process",
                             "enable " + button, "focus sEdit2" }));
    EXPECT_EQ(m_recorder.events.first(), GetParam().card ? QStringLiteral("disable sButton1")
                                                         : QStringLiteral("ask"));
}

INSTANTIATE_TEST_SUITE_P(Operations, RefusedConnection,
                         ::testing::Values(RefusedCase { "Card", true }, RefusedCase { "Claim", false }),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(AccountOperationsTest, ErrorAnswerToTheFirstPostSkipsTheRest)
{
    startPortal();
    ASSERT_TRUE(m_portal.setFailure(QStringLiteral("/payact.html"), 500, -1));
    m_window.pin = QStringLiteral("ABCD1234EFGH5678");
    operations().sButton1Click();

    EXPECT_EQ(payactPosts().size(), 1) << "the fields POST is not sent after a failed first one";
    EXPECT_EQ(m_waits, 0);
    EXPECT_EQ(m_recorder.events.mid(m_recorder.events.size() - 4),
              (QStringList { "status:" + kFailure, "process", "enable sButton1", "focus sEdit2" }));
    EXPECT_TRUE(m_recorder.startingWith("box:").isEmpty());
}

// ---- Promised payment ------------------------------------------------------------------

TEST_F(AccountOperationsTest, ClaimAsksFirstWithTheEightLines)
{
    startPortal();
    m_dialogs.answer = Dialogs::Answer::No;
    operations().sButton2Click();
    EXPECT_EQ(m_dialogs.askedCaption, QStringLiteral("ВНИМАНИЕ!!!"));
    EXPECT_EQ(m_dialogs.askedText,
              QStringLiteral("Вы собираетесь активировать обещанный платеж.\r"
                             "Период действия обещанного платежа равен 3 суткам. В случае не подтверждения\r"
                             "обещанного платежа реальным платежом по истечении указанного периода,\r"
                             "обещанный платеж будет снят с вашего лицевого счета\r"
                             "и недоступен для повторного использования. Для полного погашения\r"
                             "обещанного платежа, сумма реального платежа должны быть равна или больше\r"
                             "обещанного платежа. (от 1 до 5,5 рублей)\r"
                             "ПРОДОЛЖИТЬ?"));
}

TEST_F(AccountOperationsTest, ClaimNotConfirmedSendsNothingAndLeavesTheButton)
{
    startPortal();
    for (const Dialogs::Answer answer : { Dialogs::Answer::No, Dialogs::Answer::Cancel, Dialogs::Answer::Closed }) {
        m_recorder.events.clear();
        m_dialogs.answer = answer;
        operations().sButton2Click();
        EXPECT_EQ(m_recorder.events, (QStringList { "ask", "focus sEdit2" })) << int(answer);
    }
    EXPECT_TRUE(m_portal.requests().isEmpty());
    EXPECT_EQ(m_waits, 0);
}

TEST_F(AccountOperationsTest, TypedAmountIsSentUnchanged)
{
    startPortal();
    m_window.amount = QStringLiteral(" 7,5 руб&x=1");
    operations().sButton2Click();

    EXPECT_EQ(m_recorder.events.mid(0, 2), (QStringList { "ask", "disable sButton2" }));
    const QList<Fields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_TRUE(posts[0].isEmpty());
    EXPECT_EQ(posts[1], (Fields { { "live", "claimpay" }, { "clpay", " 7,5 руб&x=1" } }));
    // The portal takes no such amount: unchanged balance, box then status.
    const qsizetype box = m_recorder.indexOf("box:" + kClaimUnchanged);
    ASSERT_GE(box, 0);
    EXPECT_EQ(m_recorder.events.mid(box), (QStringList { "box:" + kClaimUnchanged, "status:" + kClaimUnchanged,
                                                         "process", "enable sButton2", "focus sEdit2" }));
    EXPECT_TRUE(m_recorder.startingWith("timer").isEmpty());
}

TEST_F(AccountOperationsTest, ClaimSuccessNamesTheDueDateThreeDaysOn)
{
    startPortal();
    m_window.amount = QStringLiteral("4");
    m_duringWait = [this] { waitForBalanceChange(); };
    operations().sButton2Click();

    EXPECT_EQ(payactPosts().value(1), (Fields { { "live", "claimpay" }, { "clpay", "4" } }));
    // The fixed clock says 27 February 2024 (a leap year): due on 1 March.
    const QString boxText = QStringLiteral("Обещанный платеж, на сумму 4,00 р. успешно активирован!\r"
                                           "Деньги НЕОБХОДИМО ВЕРНУТЬ не позднее чем 01.03.2024г.");
    const QString statusText = QStringLiteral("Обещанный платеж, на сумму 4,00 р. успешно активирован!");
    const qsizetype box = m_recorder.indexOf("box:" + boxText);
    ASSERT_GE(box, 0) << m_recorder.events.join(" | ").toStdString();
    EXPECT_EQ(m_recorder.events.mid(box), (QStringList { "box:" + boxText, "status:" + statusText, "process",
                                                         "timer restart 5000", "enable sButton2",
                                                         "focus sEdit2" }));
}

// ---- The wait --------------------------------------------------------------------------

TEST(EventLoopWait, RunsOtherHandlersMeanwhile)
{
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(0);
    bool nestedDone = false;
    QTimer::singleShot(0, [&] { nestedDone = true; });
    EventLoopWait(std::chrono::milliseconds(300))();
    EXPECT_TRUE(nestedDone);
    EXPECT_GT(ticks, 0);
}
