// Card activation and promised payment against the demo portal over real HTTPS: the
// fields and the session cookie on the wire, and a payment that the portal applies a
// moment later while the program waits (the wait waits for the portal instead of 50 s).
// The operations' logic on every system: test_account_operations.cpp.

#include "http/HttpClient.h"
#include "portal/AccountOperations.h"
#include "text/Text.h"

#include "MonitorBalance.h"
#include "DemoPortal.h"
#include "Fakes.h"
#include "WireHttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

const std::string kLogin = "demo";

class AccountOperationsWireTest : public ::testing::Test {
protected:
    // Each test gets its own portal: card PINs work only once and balances change.
    void startPortal(std::map<std::string, std::string> pins = {})
    {
        DemoPortalOptions options;
        options.accounts = {{kLogin, "demo123", "123,45"}};
        options.pins = std::move(pins);
        // Long enough that the balance read right after the POSTs would not show it yet.
        options.applyDelaySeconds = 0.5;
        ASSERT_TRUE(m_portal.start(options)) << m_portal.diagnostics();
        m_net.http.setTrustedCertificates(U(m_portal.caPath()));
        m_window.loginText = U(kLogin);
        m_window.passwordText = u"demo123";
        m_clock.now = 1709000000; // 27 February 2024
        m_dialogs.answer = Dialogs::Answer::Yes;
        m_monitor.emplace(m_net.http, m_state, m_settings, m_window, m_clock, m_locale, m_net.charsets,
                          m_folder.folder(), U(m_portal.baseUrl()));
        m_operations.emplace(m_net.http, MonitorBalance(*m_monitor), m_window, m_window, m_dialogs, m_window, m_clock, m_locale,
                             U(m_portal.baseUrl()), m_window.waiter());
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
    WireHttp m_net;
    MonitorState m_state;
    settings::MonitorSettings m_settings;
    FakeWindow m_window;
    RecordingDialogs m_dialogs{&m_window.journal};
    FakeClock m_clock;
    FakeLocale m_locale;
    std::optional<TestMonitor> m_monitor;
    std::optional<portal::AccountOperations> m_operations;
};

TEST_F(AccountOperationsWireTest, SixteenCharacterPinWithLettersGoesOnTheWireInOrder)
{
    startPortal();
    m_window.pin = u"ABcd1234 +&=%Жz9";
    m_operations->activateCard();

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

TEST_F(AccountOperationsWireTest, CardAppliedByThePortalDuringTheWait)
{
    startPortal({{"ABCD1234EFGH5678", "5"}});
    m_window.pin = u"ABCD1234EFGH5678";
    m_window.onWait = [this] { waitForBalanceChange(); };
    m_operations->activateCard();

    const std::string boxText = "Карта номиналом 5,00 р. \rуспешно активирована!";
    const std::string statusText = "Карта, номиналом 5,00 рублей успешно активирована!";
    const std::ptrdiff_t box = m_window.indexOf("box " + boxText);
    ASSERT_GE(box, 0) << m_window.joined();
    EXPECT_EQ(m_window.from(box),
              (Lines{"box " + boxText, "status " + statusText, "process", "restart 5000", "activate on", "focus pin"}));
}

TEST_F(AccountOperationsWireTest, ClaimAppliedByThePortalDuringTheWait)
{
    startPortal();
    m_window.amount = u"4";
    m_window.onWait = [this] { waitForBalanceChange(); };
    m_operations->claimPromisedPayment();

    const std::vector<Fields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1], (Fields{{"live", "claimpay"}, {"clpay", "4"}}));
    const std::string boxText = "Обещанный платеж, на сумму 4,00 р. успешно активирован!\r"
                                "Деньги НЕОБХОДИМО ВЕРНУТЬ не позднее чем 01.03.2024г.";
    const std::ptrdiff_t box = m_window.indexOf("box " + boxText);
    ASSERT_GE(box, 0) << m_window.joined();
    EXPECT_EQ(m_window.from(box), (Lines{"box " + boxText, "status Обещанный платеж, на сумму 4,00 р. успешно активирован!",
                                         "process", "restart 5000", "claim on", "focus pin"}));
}

} // namespace
