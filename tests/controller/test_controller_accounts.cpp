// Several accounts in one program, on the shared fakes and a portal played by the scripted
// transport: each checked in its turn with a session of its own (no cookie of one ever sent
// for another), its own failures, retries and notices, the tray hint and icon of all of
// them, the login group of the chosen one, and accounts added and removed.

#include "ControllerTestFixture.h"
#include "FakePortal.h"

#include "settings/Accounts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Notice = FakeWindow::Notice;

// Three accounts are set up: ivanov in the main settings section, and petrov and sidorov in
// sections 2 and 3 named Дача and Родители. Each stored password matches the portal's, so every
// login succeeds unless a test changes one.
class AccountsControllerTest : public ControllerTest {
protected:
    AccountsControllerTest()
    {
        // The base fixture's transport refuses every connection. That is switched off here so the
        // portal can answer.
        m_transport.refuseConnections(false);
        portal.accounts = {{"ivanov", {"iv-pass", "100,00"}},
                           {"petrov", {"pe-pass", "200,00"}},
                           {"sidorov", {"si-pass", "300,00"}}};
        // The first account's password lives in m_store. The others live in per-login entries of
        // m_accountStores.
        m_store.stored = u"iv-pass";
        m_accountStores.entries[u"petrov"].stored = u"pe-pass";
        m_accountStores.entries[u"sidorov"].stored = u"si-pass";
        // The 3600 s check period later shows as a timer interval of 3600 * 1000 ms. The threshold
        // of 2 is what makes sidorov's 1,50 count as low in the notices test.
        writeSettings({"[Подключение]", "АдресПортала=https://portal.example", "[Настройки]", "Логин=ivanov",
                       "ПериодПроверкиБаланса=3600", "ПорогПредупреждения=2", "[Аккаунт 2]", "Логин=petrov",
                       "Название=Дача", "[Аккаунт 3]", "Логин=sidorov", "Название=Родители"});
    }

    std::unique_ptr<controller::MainController> start()
    {
        auto controller = make();
        // loadSettings reads the accounts and must run before any tick.
        controller->loadSettings();
        return controller;
    }

    // The window's timer ticks: its interval has passed.
    void tick(controller::MainController& controller)
    {
        // Moves the clock by one timer interval in seconds, e.g. 5000 ms gives 5 s, so the
        // controller sees exactly one interval pass. Clearing sent requests and notices limits
        // each test's checks to this tick.
        m_clock.now += m_window.timerInterval / 1000;
        m_transport.clearSent();
        m_window.notices.clear();
        controller.onCheckTick();
    }

    // The logins that logged in, in order.
    std::vector<std::string> loginsSent() const { return m_transport.fieldValues("oper_user"); }

    // Every request that came with a session cookie came with the session of the account
    // whose check it belongs to: the one that logged in last, or the one asked for.
    void expectNoCrossTalk(const std::string& firstLogin = {}) const
    {
        // Before any login field is seen, current is firstLogin. With firstLogin empty, any
        // request that carries a cookie before the first login fails the check.
        std::string current = firstLogin;
        for (const SentRequest& request : m_transport.sent) {
            // A request's own oper_user field switches current before its cookie is checked, so a
            // login request is judged against the account that is logging in.
            for (const auto& [name, value] : request.fields)
                if (name == "oper_user")
                    current = value;
            const std::string session = portal.sessionOf(request);
            if (!session.empty()) {
                EXPECT_EQ(session, current) << "a cookie of another account was sent";
            }
        }
    }

    // Constructed on m_transport to script its answers. sessionOf names the account whose session
    // a request carried.
    FakePortal portal{m_transport};
};

TEST_F(AccountsControllerTest, EveryAccountIsCheckedInItsTurnWithASessionOfItsOwn)
{
    auto controller = start();
    // The first account has no name, so the list shows its login.
    EXPECT_EQ(m_window.accountNames, (std::vector<std::u16string>{u"ivanov", u"Дача", u"Родители"}));
    EXPECT_EQ(m_window.chosenAccount, 0u);
    EXPECT_FALSE(m_window.accountRemovable) << "the first account stays";

    tick(*controller);
    EXPECT_EQ(loginsSent(), (std::vector<std::string>{"ivanov", "petrov", "sidorov"})) << "one after another";
    expectNoCrossTalk();
    EXPECT_EQ(m_window.label, U("100 руб.")) << "the chosen account's balance";
    EXPECT_EQ(m_window.status(), U("Баланс: 100,00 р."));
    // One line per account in list order, each starting with the account's name, separated by \r.
    EXPECT_EQ(m_window.hint, U("ivanov: 100,00 р.\rДача: 200,00 р.\rРодители: 300,00 р."));
    EXPECT_FALSE(m_window.balanceStale);
    // After every account succeeds, the timer waits the full period.
    EXPECT_EQ(m_window.timerInterval, 3600 * 1000);

    // Each session is still good for the next minutes: no account logs in again, and each
    // page comes with its own cookie, the chosen one's whichever logged in last.
    m_clock.now += 10;
    controller->chooseAccount(1);
    EXPECT_EQ(m_window.loginText, u"petrov");
    EXPECT_EQ(m_window.passwordText, u"pe-pass");
    EXPECT_EQ(m_window.label, U("200 руб."));
    EXPECT_EQ(m_window.status(), U("Баланс: 200,00 р.")) << "the chosen account's status line";
    EXPECT_TRUE(m_window.accountRemovable);
    m_transport.clearSent();
    controller->checkBalanceNow();
    EXPECT_EQ(loginsSent(), std::vector<std::string>{});
    expectNoCrossTalk("petrov");
    // Exactly one balance page is fetched, and it carries petrov's cookie.
    ASSERT_EQ(m_transport.sentTo("/main.html").size(), 1u);
    EXPECT_EQ(portal.sessionOf(m_transport.sentTo("/main.html")[0]), "petrov");

    controller->chooseAccount(0);
    EXPECT_EQ(m_window.loginText, u"ivanov");
    EXPECT_EQ(m_window.passwordText, u"iv-pass");
    m_transport.clearSent();
    controller->checkBalanceNow();
    ASSERT_EQ(m_transport.sentTo("/main.html").size(), 1u);
    EXPECT_EQ(portal.sessionOf(m_transport.sentTo("/main.html")[0]), "ivanov");
}

TEST_F(AccountsControllerTest, AFailureKeepsThatAccountsBalanceAndRetriesItAlone)
{
    auto controller = start();
    tick(*controller);

    // The second account's page loses its balance line: its own retry after 30 s.
    portal.setPage("petrov", "<html><body>Технические работы</body></html>");
    // 3600 - 5 s here plus the 5 s the tick adds makes exactly one period.
    m_clock.now += 3600 - 5; // the period, as the window's timer counts it
    m_window.timerInterval = 5000;
    tick(*controller);
    EXPECT_EQ(loginsSent(), (std::vector<std::string>{"ivanov", "petrov", "sidorov"}));
    EXPECT_EQ(m_window.status(), U("Баланс: 100,00 р.")) << "the chosen account's outcome";
    // The failed account's hint line changes form but still shows its last balance.
    EXPECT_NE(Utf8(m_window.hint).find("Дача на "), std::string::npos) << Utf8(m_window.hint);
    EXPECT_NE(Utf8(m_window.hint).find(": 200,00 р."), std::string::npos) << "its last balance stays";
    EXPECT_FALSE(m_window.balanceStale) << "dimmed only when every account is stale";
    EXPECT_EQ(m_window.timerInterval, 30000);

    // The timer is now 30000 ms, so this tick moves the clock by 30 s and only petrov is asked
    // again.
    tick(*controller);
    EXPECT_EQ(loginsSent(), std::vector<std::string>{}) << "the sessions are young: no login";
    const std::vector<SentRequest> pages = m_transport.sentTo("/main.html");
    ASSERT_FALSE(pages.empty());
    for (const SentRequest& page : pages)
        EXPECT_EQ(portal.sessionOf(page), "petrov") << "the retry asks for the failed account alone";

    // Every account failing: the icon dims.
    portal.clearPage("petrov");
    m_transport.refuseConnections();
    m_clock.now += 3600;
    m_window.timerInterval = 5000;
    tick(*controller);
    EXPECT_TRUE(m_window.balanceStale);
    EXPECT_EQ(m_window.label, U("100 руб.")) << "the chosen account's balance stays";
}

TEST_F(AccountsControllerTest, NoticesBeginWithTheAccountsName)
{
    auto controller = start();
    tick(*controller);
    // All balances are unchanged and above the threshold, so there are no notices.
    EXPECT_EQ(m_window.notices, std::vector<Notice>{}) << "the balances are above the thresholds";

    // petrov rises by 50, which gives a top-up notice. sidorov falls below the threshold, but by
    // the test's own message it gives no notice on this tick.
    portal.accounts["petrov"].balance = "250,00";
    portal.accounts["sidorov"].balance = "1,50";
    m_clock.now += 3600 - 5;
    m_window.timerInterval = 5000;
    tick(*controller);
    std::vector<std::u16string> texts;
    for (const Notice& notice : m_window.notices)
        texts.push_back(notice.text);
    // The top-up text is prefixed with the account's name and a colon.
    EXPECT_EQ(texts, (std::vector<std::u16string>{
                         U("Дача: Пополнение баланса: 50,00 р.\rБаланс составил: 250,00 р.\rБлагодарим Вас!")}))
        << "the low balance of the third comes at its first tick and every fifth";
}

TEST_F(AccountsControllerTest, AWakeChecksEveryAccountOnceButARefusedLoginWaitsForItsPeriod)
{
    // petrov's stored password no longer matches the portal's, so its login is refused.
    m_accountStores.entries[u"petrov"].stored = u"wrong";
    auto controller = start();
    tick(*controller);
    EXPECT_EQ(loginsSent(), (std::vector<std::string>{"ivanov", "petrov", "sidorov"}));
    // The refused login does not shorten the timer; it stays at the period.
    EXPECT_EQ(m_window.timerInterval, 3600 * 1000) << "a refused login waits for the period";

    m_clock.now += 1200;
    // Waking 1200 s later, which is less than the period, sets the timer to 3000 ms.
    controller->onSleep();
    controller->onResume(true);
    EXPECT_EQ(m_window.timerInterval, 3000);
    // Three seconds matches the 3000 ms interval. onCheckTick is called directly instead of
    // through tick, so notices are not cleared here.
    m_clock.now += 3;
    m_transport.clearSent();
    controller->onCheckTick();
    EXPECT_EQ(loginsSent(), (std::vector<std::string>{"ivanov", "sidorov"})) << "each once; never the refused one";
    expectNoCrossTalk();
}

TEST_F(AccountsControllerTest, AnAccountAddedIsWrittenStoredChosenAndChecked)
{
    portal.accounts["kuznetsov"] = {"ku-pass", "45,00"};
    auto controller = start();
    // The surrounding spaces of the name are trimmed, as the expected list shows.
    m_dialogs.newAccount = NewAccountFields{u" Гараж ", u"kuznetsov", u"ku-pass"};
    m_transport.clearSent();
    controller->addAccount();
    EXPECT_TRUE(m_dialogs.errors.empty());
    EXPECT_EQ(m_window.accountNames, (std::vector<std::u16string>{u"ivanov", u"Дача", u"Родители", u"Гараж"}));
    EXPECT_EQ(m_window.chosenAccount, 3u);
    EXPECT_EQ(m_accountStores.entries[u"kuznetsov"].stored, u"ku-pass");
    // Adding an account checks it at once with a single login.
    EXPECT_EQ(loginsSent(), std::vector<std::string>{"kuznetsov"}) << "checked right away";
    EXPECT_EQ(m_window.label, U("45 руб."));
    const std::vector<settings::ExtraAccount> saved = settings::loadExtraAccounts(m_dir.folder(), u"ivanov", 2);
    ASSERT_EQ(saved.size(), 3u);
    // The new account's record ends the saved list with exactly the values shown.
    EXPECT_EQ(saved.back(), (settings::ExtraAccount{4, u"kuznetsov", u"Гараж", 2}));

    // A fifth, then no sixth; a login already watched is told.
    m_dialogs.newAccount = NewAccountFields{u"", u"petrov", u"x"};
    controller->addAccount();
    EXPECT_EQ(m_dialogs.messages.back(), U("За аккаунтом petrov программа уже следит."));
    m_dialogs.newAccount = NewAccountFields{u"", u"smirnov", u"sm-pass"};
    controller->addAccount();
    EXPECT_EQ(m_window.accountNames.size(), 5u);
    // With an empty name, the login becomes the shown name.
    EXPECT_EQ(m_window.accountNames.back(), u"smirnov") << "the login names an account without a name";
    // The dialog counter staying the same shows that the limit of five is checked before the
    // dialog opens.
    const int asked = m_dialogs.newAccountAsked;
    controller->addAccount();
    EXPECT_EQ(m_dialogs.newAccountAsked, asked) << "no dialog for a sixth";
    EXPECT_EQ(m_dialogs.messages.back(), U("Программа следит не больше чем за пятью аккаунтами."));
}

TEST_F(AccountsControllerTest, TheWindowsAccountCommandsActOnTheComboBoxsChoice)
{
    auto controller = start();
    tick(*controller);
    // Only the combo box choice changes. The command must read it from the window.
    m_window.chosenAccount = 2; // the user picks "Родители"
    controller->run(window::Command::ChooseAccount, false);
    EXPECT_EQ(m_window.loginText, u"sidorov");
    EXPECT_EQ(m_window.label, U("300 руб."));
    EXPECT_TRUE(m_window.accountRemovable);

    m_dialogs.answer = Dialogs::Answer::Yes;
    // Yes removes the chosen account, sidorov.
    controller->run(window::Command::RemoveAccount, false);
    EXPECT_EQ(m_window.accountNames, (std::vector<std::u16string>{u"ivanov", u"Дача"}));

    m_dialogs.newAccount = NewAccountFields{u"", u"kuznetsov", u"ku-pass"};
    controller->run(window::Command::AddAccount, false);
    EXPECT_EQ(m_window.accountNames, (std::vector<std::u16string>{u"ivanov", u"Дача", u"kuznetsov"}));
    // The added account becomes the chosen one.
    EXPECT_EQ(m_window.chosenAccount, 2u);
}

TEST_F(AccountsControllerTest, RemovingAsksThenTakesTheSectionAndTheSecretButNotTheHistory)
{
    auto controller = start();
    tick(*controller);
    controller->chooseAccount(1);

    // Answering No leaves all three accounts.
    m_dialogs.answer = Dialogs::Answer::No;
    controller->removeAccount();
    EXPECT_EQ(m_window.accountNames.size(), 3u);

    m_dialogs.answer = Dialogs::Answer::Yes;
    controller->removeAccount();
    // The question names the account by its shown name, not its login.
    EXPECT_EQ(m_dialogs.questions.back(),
              U("Перестать следить за аккаунтом «Дача»? Его логин и пароль будут удалены из программы, история "
                "баланса останется."));
    EXPECT_EQ(m_window.accountNames, (std::vector<std::u16string>{u"ivanov", u"Родители"}));
    // After removal, the choice returns to the first account and its fields.
    EXPECT_EQ(m_window.chosenAccount, 0u);
    EXPECT_EQ(m_window.loginText, u"ivanov");
    // The secret and the settings section are gone, but the history can still be browsed.
    EXPECT_EQ(m_accountStores.entries[u"petrov"].stored, std::nullopt);
    EXPECT_EQ(ReadFile(m_dir.file("settings.ini")).find("[Аккаунт 2]"), std::string::npos);
    EXPECT_FALSE(controller->browseHistory() == nullptr);

    // The first account is never removed.
    const std::size_t questions = m_dialogs.questions.size();
    controller->removeAccount();
    EXPECT_EQ(m_dialogs.questions.size(), questions);
    EXPECT_EQ(m_window.accountNames.size(), 2u);
}

TEST_F(AccountsControllerTest, TheCloseKeepsAChangedAccountAndLeavesTheOthersAsTheyWere)
{
    auto controller = start();
    // Takes the text from the first extra section onward, so the first account's part is left out
    // of the comparison.
    const auto accountSections = [this] {
        const std::string text = ReadFile(m_dir.file("settings.ini"));
        return text.substr(text.find("[Аккаунт 2]"));
    };
    const std::string before = accountSections();
    ASSERT_TRUE(controller->close());
    // Closing with nothing changed leaves the extra sections exactly as they were.
    EXPECT_EQ(accountSections(), before) << "unchanged accounts are not written";

    controller->chooseAccount(1);
    // Editing petrov's fields changes its login. On close, the password moves to the new login's
    // entry and the old entry is cleared.
    m_window.loginText = u"petrov2";
    m_window.passwordText = u"new-pass";
    ASSERT_TRUE(controller->close());
    // After close, the window fields show the first account again.
    EXPECT_EQ(m_window.loginText, u"ivanov") << "the first account's fields go into \"Настройки\"";
    EXPECT_EQ(settings::savedLogin(m_dir.folder()), u"ivanov");
    const std::vector<settings::ExtraAccount> saved = settings::loadExtraAccounts(m_dir.folder(), u"ivanov", 2);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].login, u"petrov2");
    EXPECT_EQ(saved[0].name, u"Дача");
    EXPECT_EQ(m_accountStores.entries[u"petrov2"].stored, u"new-pass");
    EXPECT_EQ(m_accountStores.entries[u"petrov"].stored, std::nullopt) << "the old login's entry goes";
}

} // namespace
