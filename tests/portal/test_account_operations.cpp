// Card activation and promised payment on the portal played by a scripted transport, with
// the 50-second wait recorded (the portal applies the payment meanwhile) and Russian
// regional settings: "," as the decimal separator, dates as dd.MM.yyyy. The same tests run
// on every system; the bytes on the wire: test_account_operations_wire.cpp.

#include "http/HttpClient.h"
#include "portal/AccountOperations.h"

#include "MonitorBalance.h"
#include "FakePortal.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "ScriptedTransport.h"
#include "SystemCharsets.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Lines = std::vector<std::string>;

// Box text expected when the PIN is not 16 characters long; the loop below tries empty, 15-digit
// and 15-letter PINs.
const std::string kPinTooShort = "Необходимо указать 16-ти значный пин-код с карточки.";
const std::string kProcessing = "Обработка данных, ждём минутку...";
const std::string kFailure = "ОШИБКА во время выполнения активации.";
const std::string kCardUnchanged = "ОШИБКА. Некорректные данные.";
const std::string kClaimUnchanged = "ОШИБКА. Непрокатило, грошей не дали :(";
// Each successful balance query ends with this status text, so counting it in the journal counts
// the balance reads.
const std::string kCheckDone = "Готово."; // the balance query's last text

// Members are built in declaration order, and later ones take earlier ones by reference: the
// portal scripts the transport, the HTTP client sends over it, the monitor uses the client, and
// the operations read the balance through the monitor. Reordering the fields would hand a member
// an object that is not yet built.
class AccountOperationsTest : public ::testing::Test {
protected:
    // Yes lets the promised-payment question go ahead unless a test sets another answer.
    void SetUp() override
    {
        window.loginText = u"demo";
        window.passwordText = u"demo123";
        dialogs.answer = Dialogs::Answer::Yes;
        // 27 February 2024, a leap year.
        clock.now = 1709000000;
        // The portal applies what it accepted while the program waits for it.
        window.onWait = [this] { portal.applyPayments(); };
    }

    // Gathers the form fields of every request to the operation page, in the order sent, and
    // checks along the way that each one was a POST.
    std::vector<FormFields> payactPosts()
    {
        std::vector<FormFields> posts;
        for (const SentRequest& request : transport.sentTo("/payact.html")) {
            EXPECT_EQ(request.method, "POST");
            posts.push_back(request.fields);
        }
        return posts;
    }

    TempDir m_folder;
    ScriptedTransport transport;
    FakePortal portal{transport};
    HttpClient http{transport, SystemCharsets()};
    MonitorState state;
    settings::MonitorSettings settings;
    FakeWindow window;
    RecordingDialogs dialogs{&window.journal};
    FakeClock clock;
    FakeLocale locale;
    TestMonitor monitor{http,  state,  settings, window, clock, locale, SystemCharsets(), m_folder.folder(),
                        u"https://portal.example"};
    portal::AccountOperations operations{http,  MonitorBalance(monitor), window, window,          dialogs, window,
                                 clock, locale,  u"https://portal.example", window.waiter()};
};

// ---- Card activation -------------------------------------------------------------------

TEST_F(AccountOperationsTest, ShortPinIsRefusedWithoutSendingAnything)
{
    for (const std::u16string& pin : {std::u16string(), std::u16string(u"123456789012345"),
                                      std::u16string(u"ABCDEFGHIJKLMNO")}) {
        // The journal is cleared on each pass, so each comparison sees only that attempt.
        window.journal.clear();
        window.pin = pin;
        operations.activateCard();
        EXPECT_EQ(window.journal, (Lines{"activate off", "box " + kPinTooShort, "activate on", "focus pin"}))
            << pin.size() << " characters";
    }
    // The refusal comes before any request, wait or status text.
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(window.waits.empty());
    EXPECT_EQ(window.status(), u"");
}

TEST_F(AccountOperationsTest, SixteenCharacterPinWithLettersGoesOutInOrder)
{
    // Exactly 16 UTF-16 units, with a space, URL-special characters and a Cyrillic letter. The
    // second POST carries the whole PIN plus its halves: "ABcd1234" and " +&=%Жz9".
    window.pin = u"ABcd1234 +&=%Жz9";
    operations.activateCard();

    const std::vector<FormFields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].empty()) << "the first POST carries no fields";
    EXPECT_EQ(posts[1], (FormFields{{"live", "formexpay"},
                                    {"expay", "ABcd1234 +&=%Жz9"},
                                    {"expay1", "ABcd1234"},
                                    {"expay2", " +&=%Жz9"}}));
    // The session of the balance query goes with the operation's POSTs.
    for (const SentRequest& request : transport.sentTo("/payact.html"))
        EXPECT_NE(request.header("Cookie").find("tivasid="), std::string::npos);
}

TEST_F(AccountOperationsTest, CardWithUnchangedBalanceShowsBoxThenStatusAndLeavesTheTimer)
{
    // The portal knows only another PIN, so the one typed changes no balance.
    portal.pins = {{"1111222233334444", "5"}};
    window.pin = u"9999888877776666"; // unknown to the portal
    operations.activateCard();

    const Lines& events = window.journal;
    EXPECT_EQ(events.front(), "activate off");
    const std::ptrdiff_t start = window.indexOf("status Активация карты...");
    const std::ptrdiff_t processing = window.indexOf("status " + kProcessing);
    const std::ptrdiff_t wait = window.indexOf("wait 50000");
    const std::ptrdiff_t box = window.indexOf("box " + kCardUnchanged);
    // Each entry must be present before the order between them is compared.
    ASSERT_GE(start, 0);
    ASSERT_GE(processing, 0);
    ASSERT_GE(wait, 0) << "the portal gets 50 seconds";
    ASSERT_GE(box, 0);
    // Every status text is followed by a "process" entry.
    EXPECT_EQ(events[start + 1], "process");
    EXPECT_EQ(events[processing + 1], "process");
    EXPECT_LT(start, processing);
    EXPECT_LT(processing, wait);
    EXPECT_LT(wait, box);
    // After the box: the same text in the status line, then the closing step.
    EXPECT_EQ(window.from(box),
              (Lines{"box " + kCardUnchanged, "status " + kCardUnchanged, "process", "activate on", "focus pin"}));
    // The balance was read before the start text and again after the wait.
    EXPECT_EQ(window.entries("status " + kCheckDone).size(), 2u);
    // The first balance read comes before the start text; the second follows the wait.
    EXPECT_LT(window.indexOf("status " + kCheckDone), start);
    // A failed operation neither restarts the check timer nor changes its interval.
    EXPECT_TRUE(window.entries("restart").empty());
    EXPECT_TRUE(window.entries("interval").empty());
    EXPECT_EQ(window.waits.size(), 1u);
}

// nominal is the amount as the portal holds it; difference is the rise as the program shows it
// under the Russian settings. For example, "1234,5" shows as "1 234,50", with the group separator
// and two decimals.
struct CardRise {
    const char* name;
    std::string nominal;
    std::string difference;
};

class CardSuccess : public AccountOperationsTest, public ::testing::WithParamInterface<CardRise> { };

TEST_P(CardSuccess, ReportsTheRiseAndRestartsTheCheckTimer)
{
    const CardRise& rise = GetParam();
    portal.pins = {{"ABCD1234EFGH5678", rise.nominal}};
    window.pin = u"ABCD1234EFGH5678";
    operations.activateCard();

    // The box breaks its text with "\r", and the status line uses other wording for the same
    // amount.
    const std::string boxText = "Карта номиналом " + rise.difference + " р. \rуспешно активирована!";
    const std::string statusText = "Карта, номиналом " + rise.difference + " рублей успешно активирована!";
    const std::ptrdiff_t box = window.indexOf("box " + boxText);
    ASSERT_GE(box, 0) << window.joined();
    // On success a "restart 5000" entry comes between the status line and the button's return.
    EXPECT_EQ(window.from(box),
              (Lines{"box " + boxText, "status " + statusText, "process", "restart 5000", "activate on", "focus pin"}));
    EXPECT_EQ(window.interval(), 5000);
}

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Nominals, CardSuccess,
    ::testing::Values(CardRise{"FiveRoubles", "5", "5,00"}, CardRise{"GroupedWithKopecks", "1234,5", "1 234,50"},
                      CardRise{"Kopecks", "0,05", "0,05"}),
    [](const ::testing::TestParamInfo<CardRise>& info) { return std::string(info.param.name); });

TEST_F(AccountOperationsTest, LowerBalanceAfterTheWaitSaysNothing)
{
    window.pin = u"0000000000000000";
    // A charge posted during the wait.
    window.onWait = [this] { portal.accounts["demo"].balance = "100,00"; };
    operations.activateCard();

    EXPECT_TRUE(window.entries("box").empty());
    EXPECT_TRUE(window.entries("restart").empty());
    const std::ptrdiff_t wait = window.indexOf("wait 50000");
    ASSERT_GE(wait, 0);
    // After the wait only the balance query writes to the status line.
    const Lines afterWait = window.from(wait);
    // The last two entries are always the button's return and the focus, whatever the balance
    // query wrote before them.
    ASSERT_GE(afterWait.size(), 2u);
    EXPECT_EQ(afterWait.back(), "focus pin");
    EXPECT_EQ(afterWait[afterWait.size() - 2], "activate on");
    EXPECT_EQ(window.status(), U(kCheckDone));
}

// card picks activation when true and the promised payment when false.
struct RefusedCase {
    const char* name;
    bool card;
};

class RefusedConnection : public AccountOperationsTest, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(RefusedConnection, FailsAtOnceWithoutTheWait)
{
    transport.refuseConnections(); // the portal is gone: connections are refused
    window.pin = u"ABCD1234EFGH5678";
    const std::string button = GetParam().card ? "activate" : "claim";
    // Captures the log written during the operation for the checks at the end.
    LogCapture log;
    if (GetParam().card)
        operations.activateCard();
    else
        operations.claimPromisedPayment();

    EXPECT_TRUE(window.waits.empty());
    EXPECT_TRUE(window.entries("box").empty());
    EXPECT_TRUE(window.entries("restart").empty());
    const std::string startText = GetParam().card ? "Активация карты..." : "Пробуем одолжить грошей...";
    const std::ptrdiff_t start = window.indexOf("status " + startText);
    ASSERT_GE(start, 0);
    // Straight from the start text to the failure: no processing text, no second query.
    EXPECT_EQ(window.from(start),
              (Lines{"status " + startText, "process", "status " + kFailure, "process", button + " on", "focus pin"}));
    // Activation first turns its button off, while the claim first shows its question.
    EXPECT_EQ(window.journal.front().substr(0, 4), GetParam().card ? "acti" : "ask ");
    // The reason is logged, without the PIN or the password.
    EXPECT_EQ(log.warningsStartingWith(GetParam().card ? "card activation: " : "promised payment: ").size(), 1u)
        << log.all();
    EXPECT_EQ(log.all().find("ABCD1234"), std::string::npos);
    EXPECT_EQ(log.all().find("demo123"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Operations, RefusedConnection,
                         ::testing::Values(RefusedCase{"Card", true}, RefusedCase{"Claim", false}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(AccountOperationsTest, ErrorAnswerToTheFirstPostSkipsTheRest)
{
    // The operation page answers with HTTP status 500.
    portal.setFailure("/payact.html", 500, -1);
    window.pin = u"ABCD1234EFGH5678";
    operations.activateCard();

    EXPECT_EQ(payactPosts().size(), 1u) << "the fields POST is not sent after a failed first one";
    EXPECT_TRUE(window.waits.empty());
    // The last four entries are checked, which needs at least four of them.
    ASSERT_GE(window.journal.size(), 4u);
    EXPECT_EQ(window.from(std::ptrdiff_t(window.journal.size()) - 4),
              (Lines{"status " + kFailure, "process", "activate on", "focus pin"}));
    EXPECT_TRUE(window.entries("box").empty());
}

// ---- Promised payment ------------------------------------------------------------------

TEST_F(AccountOperationsTest, ClaimAsksFirstWithTheEightLines)
{
    // No stops the operation after the question; only the caption and text are checked here.
    dialogs.answer = Dialogs::Answer::No;
    operations.claimPromisedPayment();
    EXPECT_EQ(dialogs.questionCaption, u"ВНИМАНИЕ!!!");
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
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
    // No, Cancel and Closed all count as not confirmed. The journal then holds just the question
    // and the focus: the button was never turned off.
    for (const Dialogs::Answer answer : {Dialogs::Answer::No, Dialogs::Answer::Cancel, Dialogs::Answer::Closed}) {
        window.journal.clear();
        dialogs.answer = answer;
        operations.claimPromisedPayment();
        ASSERT_EQ(window.journal.size(), 2u) << int(answer);
        EXPECT_EQ(window.journal[0].substr(0, 4), "ask ");
        EXPECT_EQ(window.journal[1], "focus pin");
    }
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(window.waits.empty());
}

TEST_F(AccountOperationsTest, TypedAmountIsSentUnchanged)
{
    // Spaces, letters, "&" and "=" in the amount go out as the clpay value exactly as typed, with
    // nothing trimmed or checked.
    window.amount = u" 7,5 руб&x=1";
    operations.claimPromisedPayment();

    ASSERT_GE(window.journal.size(), 2u);
    EXPECT_EQ(window.journal[0].substr(0, 4), "ask ");
    // The claim button goes off only after the question was confirmed.
    EXPECT_EQ(window.journal[1], "claim off");
    const std::vector<FormFields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].empty());
    EXPECT_EQ(posts[1], (FormFields{{"live", "claimpay"}, {"clpay", " 7,5 руб&x=1"}}));
    // The portal takes no such amount: unchanged balance, box then status.
    const std::ptrdiff_t box = window.indexOf("box " + kClaimUnchanged);
    ASSERT_GE(box, 0);
    EXPECT_EQ(window.from(box),
              (Lines{"box " + kClaimUnchanged, "status " + kClaimUnchanged, "process", "claim on", "focus pin"}));
    EXPECT_TRUE(window.entries("restart").empty());
}

TEST_F(AccountOperationsTest, ClaimSuccessNamesTheDueDateThreeDaysOn)
{
    // The amount "4" shows as "4,00" in the box and the status line.
    window.amount = u"4";
    operations.claimPromisedPayment();

    const std::vector<FormFields> posts = payactPosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1], (FormFields{{"live", "claimpay"}, {"clpay", "4"}}));
    // The clock says 27 February 2024 (a leap year): due on 1 March.
    const std::string boxText = "Обещанный платеж, на сумму 4,00 р. успешно активирован!\r"
                                "Деньги НЕОБХОДИМО ВЕРНУТЬ не позднее чем 01.03.2024г.";
    // The status line repeats only the first line of the box, without the due date.
    const std::string statusText = "Обещанный платеж, на сумму 4,00 р. успешно активирован!";
    const std::ptrdiff_t box = window.indexOf("box " + boxText);
    ASSERT_GE(box, 0) << window.joined();
    // Success restarts the check timer at 5000 ms before the button comes back.
    EXPECT_EQ(window.from(box),
              (Lines{"box " + boxText, "status " + statusText, "process", "restart 5000", "claim on", "focus pin"}));
}

} // namespace
