// Card activation and promised payment against the demo portal over real HTTPS, with the
// 50-second wait replaced by one that waits for the portal (or changes its balance), and
// Russian regional settings: "," as the decimal separator, dates as dd.MM.yyyy.

#include "http/HttpClient.h"
#include "money/Money.h"
#include "monitor/BalanceMonitor.h"
#include "platform/Clock.h"
#include "portal/AccountOperations.h"
#include "text/Text.h"

#include "DemoPortal.h"
#include "PortalTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

namespace {

using Button = OperationsView::Button;
using Fields = std::vector<std::pair<std::string, std::string>>;
using Events = std::vector<std::string>;

const std::string kLogin = "demo";
const std::string kPassword = "demo123";
const std::string kPinTooShort = "Необходимо указать 16-ти значный пин-код с карточки.";
const std::string kProcessing = "Обработка данных, ждём минутку...";
const std::string kFailure = "ОШИБКА во время выполнения активации.";
const std::string kCardUnchanged = "ОШИБКА. Некорректные данные.";
const std::string kClaimUnchanged = "ОШИБКА. Непрокатило, грошей не дали :(";
const std::string kCheckDone = "Готово."; // the balance query's last text

// Everything the operation does to the window, in one ordered list (UTF-8), so that the
// tests can check the order (box before status text, timer after the box, and so on).
struct Recorder {
    Events events;
    void add(const std::string& event) { events.push_back(event); }
    Events startingWith(const std::string& prefix) const
    {
        Events matching;
        for (const std::string& event : events)
            if (event.starts_with(prefix))
                matching.push_back(event);
        return matching;
    }
    std::ptrdiff_t indexOf(const std::string& event) const
    {
        const auto found = std::find(events.begin(), events.end(), event);
        return found == events.end() ? -1 : found - events.begin();
    }
    Events from(std::ptrdiff_t index) const { return Events(events.begin() + index, events.end()); }
    std::string joined() const
    {
        std::string all;
        for (const std::string& event : events)
            all += event + " | ";
        return all;
    }
};

class FakeStatus : public StatusLine {
public:
    explicit FakeStatus(Recorder& recorder) : m_recorder(recorder) { }
    void setStatus(const std::u16string& text) override
    {
        m_text = text;
        m_recorder.add("status:" + Utf8(text));
    }
    std::u16string status() const override { return m_text; }
    void processEvents() override { m_recorder.add("process"); }

private:
    Recorder& m_recorder;
    std::u16string m_text = u"(untouched)";
};

class FakeWindow : public OperationsView, public BalanceView {
public:
    explicit FakeWindow(Recorder& recorder) : m_recorder(recorder) { }
    std::u16string pin;
    std::u16string amount = u"2";

    std::u16string pinText() const override { return pin; }
    std::u16string amountText() const override { return amount; }
    void setButtonEnabled(Button button, bool enabled) override
    {
        m_recorder.add(std::string(enabled ? "enable " : "disable ")
                       + (button == Button::ActivateCard ? "activateCardButton" : "claimPaymentButton"));
    }
    void focusPin() override { m_recorder.add("focus pinEdit"); }

    std::u16string login() const override { return U(kLogin); }
    std::u16string password() const override { return U(kPassword); }
    bool autoUpdateChecked() const override { return false; }
    void setBalanceLabel(const std::u16string&) override { }
    void setTrayHint(const std::u16string&) override { }
    void showNotice(const std::u16string&, int) override { }

private:
    Recorder& m_recorder;
};

class FakeDialogs : public Dialogs {
public:
    explicit FakeDialogs(Recorder& recorder) : m_recorder(recorder) { }
    Answer answer = Answer::Yes;
    std::u16string askedCaption;
    std::u16string askedText;

    void showMessage(const std::u16string& text) override { m_recorder.add("box:" + Utf8(text)); }
    Answer askYesNoCancel(const std::u16string& caption, const std::u16string& text) override
    {
        askedCaption = caption;
        askedText = text;
        m_recorder.add("ask");
        return answer;
    }
    void showError(const std::u16string& text) override { m_recorder.add("error:" + Utf8(text)); }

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
        m_recorder.add("timer interval " + std::to_string(ms));
    }
    void restart(std::int64_t ms) override
    {
        m_interval = ms;
        m_recorder.add("timer restart " + std::to_string(ms));
    }

private:
    Recorder& m_recorder;
    std::int64_t m_interval = 3600000;
};

class FixedClock : public Clock {
public:
    std::int64_t localSeconds() const override { return 1709000000; }
    Date today() const override { return Date{2024, 2, 27}; }
};

class RussianLocale : public Locale {
public:
    char16_t decimalSeparator() const override { return u','; }
    std::u16string shortDate(const Date& date) const override
    {
        char text[16];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
        return U(text);
    }
};

} // namespace

class AccountOperationsTest : public ::testing::Test {
protected:
    // Each test gets its own portal: card PINs work only once and balances change.
    void startPortal(std::map<std::string, std::string> pins = {}, const std::string& balance = "123,45")
    {
        DemoPortalOptions options;
        options.accounts = {{kLogin, kPassword, balance}};
        options.pins = std::move(pins);
        // Long enough that the balance read right after the POSTs would not show it yet.
        options.applyDelaySeconds = 0.5;
        ASSERT_TRUE(m_portal.start(options)) << m_portal.diagnostics();
        m_net.http.setTrustedCertificates(U(m_portal.caPath()));
        m_portalBase = U(m_portal.baseUrl());
    }

    AccountOperations& operations()
    {
        if (!m_monitor)
            m_monitor.emplace(m_net.http, m_state, m_settings, m_status, m_window, m_clock, m_locale, m_net.charsets,
                              m_folder.folder(), m_portalBase);
        if (!m_operations)
            m_operations.emplace(m_net.http, *m_monitor, m_status, m_window, m_dialogs, m_timer, m_clock, m_locale,
                                 m_portalBase, [this](std::chrono::milliseconds duration) {
                                     ++m_waits;
                                     m_recorder.add("wait " + std::to_string(duration.count()));
                                     if (m_duringWait)
                                         m_duringWait();
                                 });
        return *m_operations;
    }

    std::string balance() { return m_portal.state()["accounts"][kLogin]["balance"].asString(); }

    // The portal applies payments a moment after the POST; wait for it as the 50 seconds
    // would. Gives up after a generous limit and lets the test see the unchanged balance.
    void waitForBalanceChange()
    {
        const std::string before = balance();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (balance() == before && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::vector<Fields> payactPosts()
    {
        std::vector<Fields> posts;
        for (const JsonValue& request : m_portal.requestsTo("/payact.html")) {
            EXPECT_EQ(request["method"].asString(), "POST");
            posts.push_back(DemoPortal::fields(request));
        }
        return posts;
    }

    DemoPortal m_portal;
    TempDir m_folder;
    HttpSetup m_net;
    RunState m_state;
    MonitorSettings m_settings;
    Recorder m_recorder;
    FakeStatus m_status{m_recorder};
    FakeWindow m_window{m_recorder};
    FakeDialogs m_dialogs{m_recorder};
    FakeTimer m_timer{m_recorder};
    FixedClock m_clock;
    RussianLocale m_locale;
    std::u16string m_portalBase;
    int m_waits = 0;
    std::function<void()> m_duringWait;
    std::optional<BalanceMonitor> m_monitor;
    std::optional<AccountOperations> m_operations;
};

// ---- Card activation -------------------------------------------------------------------

TEST_F(AccountOperationsTest, ShortPinIsRefusedWithoutSendingAnything)
{
    startPortal();
    for (const std::u16string& pin : {std::u16string(), std::u16string(u"123456789012345"),
                                      std::u16string(u"ABCDEFGHIJKLMNO")}) {
        m_recorder.events.clear();
        m_window.pin = pin;
        operations().activateCard();
        EXPECT_EQ(m_recorder.events, (Events{"disable activateCardButton", "box:" + kPinTooShort,
                                             "enable activateCardButton", "focus pinEdit"}))
            << pin.size() << " characters";
    }
    EXPECT_TRUE(m_portal.requests().empty());
    EXPECT_EQ(m_waits, 0);
    EXPECT_EQ(m_status.status(), u"(untouched)");
}

TEST_F(AccountOperationsTest, SixteenCharacterPinWithLettersGoesOnTheWireInOrder)
{
    startPortal();
    m_window.pin = u"ABcd1234 +&=%Жz9";
    operations().activateCard();

    const std::vector<Fields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].empty()) << "the first POST carries no fields";
    EXPECT_EQ(posts[1], (Fields{{"live", "formexpay"},
                                {"expay", "ABcd1234 +&=%Жz9"},
                                {"expay1", "ABcd1234"},
                                {"expay2", " +&=%Жz9"}}));
    // The session of the balance query goes with the operation's POSTs.
    for (const JsonValue& request : m_portal.requestsTo("/payact.html")) {
        bool withCookie = false;
        for (const JsonValue& header : request["headers"].items())
            withCookie |= text::equalsIgnoringCase(U(header[std::size_t(0)].asString()), u"Cookie");
        EXPECT_TRUE(withCookie);
    }
}

TEST_F(AccountOperationsTest, CardWithUnchangedBalanceShowsBoxThenStatusAndLeavesTheTimer)
{
    startPortal({{"1111222233334444", "5"}});
    m_window.pin = u"9999888877776666"; // unknown to the portal
    operations().activateCard();

    const Events& events = m_recorder.events;
    EXPECT_EQ(events.front(), "disable activateCardButton");
    const std::ptrdiff_t start = m_recorder.indexOf("status:Активация карты...");
    const std::ptrdiff_t processing = m_recorder.indexOf("status:" + kProcessing);
    const std::ptrdiff_t wait = m_recorder.indexOf("wait 50000");
    const std::ptrdiff_t box = m_recorder.indexOf("box:" + kCardUnchanged);
    ASSERT_GE(start, 0);
    ASSERT_GE(processing, 0);
    ASSERT_GE(wait, 0) << "the portal gets 50 seconds";
    ASSERT_GE(box, 0);
    EXPECT_EQ(events[start + 1], "process");
    EXPECT_EQ(events[processing + 1], "process");
    EXPECT_LT(start, processing);
    EXPECT_LT(processing, wait);
    EXPECT_LT(wait, box);
    // After the box: the same text in the status line, then the closing step.
    EXPECT_EQ(m_recorder.from(box), (Events{"box:" + kCardUnchanged, "status:" + kCardUnchanged, "process",
                                            "enable activateCardButton", "focus pinEdit"}));
    // The balance was read before the start text and again after the wait.
    EXPECT_EQ(m_recorder.startingWith("status:" + kCheckDone).size(), 2u);
    EXPECT_LT(m_recorder.indexOf("status:" + kCheckDone), start);
    EXPECT_TRUE(m_recorder.startingWith("timer").empty());
    EXPECT_EQ(m_waits, 1);
}

struct CardRise {
    const char* name;
    std::string nominal;
    std::string difference;
};

class CardSuccess : public AccountOperationsTest, public ::testing::WithParamInterface<CardRise> { };

TEST_P(CardSuccess, ReportsTheRiseAndRestartsTheCheckTimer)
{
    const CardRise& rise = GetParam();
    startPortal({{"ABCD1234EFGH5678", rise.nominal}});
    m_window.pin = u"ABCD1234EFGH5678";
    m_duringWait = [this] { waitForBalanceChange(); };
    operations().activateCard();

    const std::string boxText = "Карта номиналом " + rise.difference + " р. \rуспешно активирована!";
    const std::string statusText = "Карта, номиналом " + rise.difference + " рублей успешно активирована!";
    const std::ptrdiff_t box = m_recorder.indexOf("box:" + boxText);
    ASSERT_GE(box, 0) << m_recorder.joined();
    EXPECT_EQ(m_recorder.from(box), (Events{"box:" + boxText, "status:" + statusText, "process",
                                            "timer restart 5000", "enable activateCardButton", "focus pinEdit"}));
    EXPECT_EQ(m_timer.interval(), 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Nominals, CardSuccess,
    ::testing::Values(CardRise{"FiveRoubles", "5", "5,00"}, CardRise{"GroupedWithKopecks", "1234,5", "1 234,50"},
                      CardRise{"Kopecks", "0,05", "0,05"}),
    [](const ::testing::TestParamInfo<CardRise>& info) { return std::string(info.param.name); });

TEST_F(AccountOperationsTest, LowerBalanceAfterTheWaitSaysNothing)
{
    startPortal();
    m_window.pin = u"0000000000000000";
    // A charge posted during the wait.
    m_duringWait = [this] { ASSERT_TRUE(m_portal.setBalance(kLogin, "100,00")); };
    operations().activateCard();

    EXPECT_TRUE(m_recorder.startingWith("box:").empty());
    EXPECT_TRUE(m_recorder.startingWith("timer").empty());
    const std::ptrdiff_t wait = m_recorder.indexOf("wait 50000");
    ASSERT_GE(wait, 0);
    // After the wait only the balance query writes to the status line.
    const Events afterWait = m_recorder.from(wait);
    ASSERT_GE(afterWait.size(), 2u);
    EXPECT_EQ(afterWait.back(), "focus pinEdit");
    EXPECT_EQ(afterWait[afterWait.size() - 2], "enable activateCardButton");
    EXPECT_EQ(m_status.status(), U(kCheckDone));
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
    m_window.pin = u"ABCD1234EFGH5678";
    const std::string button = GetParam().card ? "activateCardButton" : "claimPaymentButton";
    LogCapture log;
    if (GetParam().card)
        operations().activateCard();
    else
        operations().claimPromisedPayment();

    EXPECT_EQ(m_waits, 0);
    EXPECT_TRUE(m_recorder.startingWith("box:").empty());
    EXPECT_TRUE(m_recorder.startingWith("timer").empty());
    const std::string startText = GetParam().card ? "Активация карты..." : "Пробуем одолжить грошей...";
    const std::ptrdiff_t start = m_recorder.indexOf("status:" + startText);
    ASSERT_GE(start, 0);
    // Straight from the start text to the failure: no processing text, no second query.
    EXPECT_EQ(m_recorder.from(start), (Events{"status:" + startText, "process", "status:" + kFailure, "process",
                                              "enable " + button, "focus pinEdit"}));
    EXPECT_EQ(m_recorder.events.front(), GetParam().card ? "disable activateCardButton" : "ask");
    // The reason is logged, without the PIN or the password.
    EXPECT_EQ(log.warningsStartingWith(GetParam().card ? "card activation: " : "promised payment: ").size(), 1u)
        << log.all();
    EXPECT_EQ(log.all().find("ABCD1234"), std::string::npos);
    EXPECT_EQ(log.all().find(kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Operations, RefusedConnection,
                         ::testing::Values(RefusedCase{"Card", true}, RefusedCase{"Claim", false}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(AccountOperationsTest, ErrorAnswerToTheFirstPostSkipsTheRest)
{
    startPortal();
    ASSERT_TRUE(m_portal.setFailure("/payact.html", 500, -1));
    m_window.pin = u"ABCD1234EFGH5678";
    operations().activateCard();

    EXPECT_EQ(payactPosts().size(), 1u) << "the fields POST is not sent after a failed first one";
    EXPECT_EQ(m_waits, 0);
    ASSERT_GE(m_recorder.events.size(), 4u);
    EXPECT_EQ(m_recorder.from(std::ptrdiff_t(m_recorder.events.size()) - 4),
              (Events{"status:" + kFailure, "process", "enable activateCardButton", "focus pinEdit"}));
    EXPECT_TRUE(m_recorder.startingWith("box:").empty());
}

// ---- Promised payment ------------------------------------------------------------------

TEST_F(AccountOperationsTest, ClaimAsksFirstWithTheEightLines)
{
    startPortal();
    m_dialogs.answer = Dialogs::Answer::No;
    operations().claimPromisedPayment();
    EXPECT_EQ(m_dialogs.askedCaption, u"ВНИМАНИЕ!!!");
    EXPECT_EQ(m_dialogs.askedText,
              u"Вы собираетесь активировать обещанный платеж.\r"
              u"Период действия обещанного платежа равен 3 суткам. В случае не подтверждения\r"
              u"обещанного платежа реальным платежом по истечении указанного периода,\r"
              u"обещанный платеж будет снят с вашего лицевого счета\r"
              u"и недоступен для повторного использования. Для полного погашения\r"
              u"обещанного платежа, сумма реального платежа должны быть равна или больше\r"
              u"обещанного платежа. (от 1 до 5,5 рублей)\r"
              u"ПРОДОЛЖИТЬ?");
}

TEST_F(AccountOperationsTest, ClaimNotConfirmedSendsNothingAndLeavesTheButton)
{
    startPortal();
    for (const Dialogs::Answer answer : {Dialogs::Answer::No, Dialogs::Answer::Cancel, Dialogs::Answer::Closed}) {
        m_recorder.events.clear();
        m_dialogs.answer = answer;
        operations().claimPromisedPayment();
        EXPECT_EQ(m_recorder.events, (Events{"ask", "focus pinEdit"})) << int(answer);
    }
    EXPECT_TRUE(m_portal.requests().empty());
    EXPECT_EQ(m_waits, 0);
}

TEST_F(AccountOperationsTest, TypedAmountIsSentUnchanged)
{
    startPortal();
    m_window.amount = u" 7,5 руб&x=1";
    operations().claimPromisedPayment();

    ASSERT_GE(m_recorder.events.size(), 2u);
    EXPECT_EQ(Events(m_recorder.events.begin(), m_recorder.events.begin() + 2),
              (Events{"ask", "disable claimPaymentButton"}));
    const std::vector<Fields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].empty());
    EXPECT_EQ(posts[1], (Fields{{"live", "claimpay"}, {"clpay", " 7,5 руб&x=1"}}));
    // The portal takes no such amount: unchanged balance, box then status.
    const std::ptrdiff_t box = m_recorder.indexOf("box:" + kClaimUnchanged);
    ASSERT_GE(box, 0);
    EXPECT_EQ(m_recorder.from(box), (Events{"box:" + kClaimUnchanged, "status:" + kClaimUnchanged, "process",
                                            "enable claimPaymentButton", "focus pinEdit"}));
    EXPECT_TRUE(m_recorder.startingWith("timer").empty());
}

TEST_F(AccountOperationsTest, ClaimSuccessNamesTheDueDateThreeDaysOn)
{
    startPortal();
    m_window.amount = u"4";
    m_duringWait = [this] { waitForBalanceChange(); };
    operations().claimPromisedPayment();

    const std::vector<Fields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1], (Fields{{"live", "claimpay"}, {"clpay", "4"}}));
    // The fixed clock says 27 February 2024 (a leap year): due on 1 March.
    const std::string boxText = "Обещанный платеж, на сумму 4,00 р. успешно активирован!\r"
                                "Деньги НЕОБХОДИМО ВЕРНУТЬ не позднее чем 01.03.2024г.";
    const std::string statusText = "Обещанный платеж, на сумму 4,00 р. успешно активирован!";
    const std::ptrdiff_t box = m_recorder.indexOf("box:" + boxText);
    ASSERT_GE(box, 0) << m_recorder.joined();
    EXPECT_EQ(m_recorder.from(box), (Events{"box:" + boxText, "status:" + statusText, "process",
                                            "timer restart 5000", "enable claimPaymentButton", "focus pinEdit"}));
}
