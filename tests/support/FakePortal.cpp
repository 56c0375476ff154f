#include "FakePortal.h"

#include "text/Text.h"
#include "text/Windows1251.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

constexpr const char* kCookieName = "tivasid";
constexpr const char* kPageType = "text/html";

// Wraps a body in the full page, then converts the UTF-8 text to Windows-1251 as the meta tag
// declares; if the conversion fails the result is an empty string.
std::string page(const std::string& title, const std::string& body)
{
    const std::string text =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
        "<title>" + title + "</title>\n</head>\n<body bgcolor=\"#ffffff\">\n"
        "<table width=\"100%\" border=\"0\">\n<tr><td><h3>ТиваНет: Личный кабинет абонента</h3></td></tr>\n</table>\n"
        + body + "<hr>\n<small>Служба поддержки: 8 (39422) 0-00-00</small>\n</body>\n</html>\n";
    return text::toWindows1251(text::fromUtf8(text)).value_or("");
}

// Returns the first field with that name and sets *present; when the name is absent the result is
// empty and *present is left untouched.
std::string field(const FormFields& fields, const std::string& name, bool* present = nullptr)
{
    for (const auto& [key, value] : fields)
        if (key == name) {
            if (present)
                *present = true;
            return value;
        }
    return {};
}

// Whole ten-thousandths of a rouble (the portal's four fraction digits at most).
std::optional<std::int64_t> parseMoney(const std::string& text)
{
    // Example: "123,45" collects digits "12345" with fraction 2; the loop at the end multiplies by
    // 10 twice, giving 1234500.
    std::string digits;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Digits past the fourth fraction digit are dropped, not rounded: "1,23456" gives
            // 12345.
            if (fraction >= 4)
                continue;
            digits += c;
            if (fraction >= 0)
                ++fraction;
        } else if ((c == ',' || c == '.') && fraction < 0) {
            fraction = 0;
        } else if (c == ' ') {
            // Trailing spaces are allowed, but a space followed by more text fails, so "1 000" is
            // rejected.
            if (text.find_first_not_of(' ', i) != std::string::npos)
                return std::nullopt;
            break;
        } else {
            return std::nullopt;
        }
    }
    // Seventeen digits keep the value well inside std::int64_t, even after the scaling by up to
    // 10^4.
    if (digits.empty() || digits.size() > 17)
        return std::nullopt;
    std::int64_t value = std::strtoll(digits.c_str(), nullptr, 10);
    for (int f = fraction < 0 ? 0 : fraction; f < 4; ++f)
        value *= 10;
    return negative ? -value : value;
}

std::string formatMoney(std::int64_t value)
{
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t(-value) : std::uint64_t(value);
    // Example: 1234500 gives fraction "4500", trimmed to "45", printed as "123,45"; zeros are
    // trimmed down to two digits, so 10000 prints as "1,00".
    std::string fraction = std::to_string(magnitude % 10000);
    fraction = std::string(4 - fraction.size(), '0') + fraction;
    while (fraction.size() > 2 && fraction.back() == '0')
        fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "," + fraction;
}

} // namespace

std::string AddMoneyTexts(const std::string& a, const std::string& b)
{
    const std::optional<std::int64_t> first = parseMoney(a);
    const std::optional<std::int64_t> second = parseMoney(b);
    // If either text does not parse, the first text is returned unchanged.
    return first && second ? formatMoney(*first + *second) : a;
}

FakePortal::FakePortal(ScriptedTransport& transport)
{
    // The transport keeps a pointer to this object for requests it has no script for, so the
    // portal must outlive the transport's use of it.
    transport.otherwise([this](const SentRequest& request) { return route(request); });
}

void FakePortal::setPage(const std::string& login, std::string bytes, std::string contentType)
{
    m_pages[login] = {std::move(bytes), std::move(contentType)};
}

void FakePortal::setFailure(const std::string& path, int status, int count)
{
    // A count of 0 removes the rule; a negative count is never decremented, so the failure keeps
    // repeating.
    if (count == 0)
        m_failures.erase(path);
    else
        m_failures[path] = {status, count};
}

void FakePortal::setRedirects(const std::string& path, int count)
{
    if (count == 0)
        m_redirects.erase(path);
    else
        m_redirects[path] = count;
}

void FakePortal::applyPayments()
{
    // Pending payments are added in the order they were accepted, and the queue is emptied only
    // here.
    for (const auto& [login, amount] : m_pending)
        accounts[login].balance = AddMoneyTexts(accounts[login].balance, amount);
    m_pending.clear();
}

std::string FakePortal::loginPage(const std::string& message)
{
    std::string body = "<form method=\"post\" action=\"main.html\">\n<input type=\"hidden\" name=\"Lang\" value=\"2\">\n<table>\n";
    if (!message.empty())
        body += "<tr><td colspan=\"2\"><font color=\"red\">" + message + "</font></td></tr>\n";
    body += "<tr><td>Логин:</td><td><input type=\"text\" name=\"oper_user\"></td></tr>\n"
            "<tr><td>Пароль:</td><td><input type=\"password\" name=\"passwd\"></td></tr>\n"
            "<tr><td colspan=\"2\"><input type=\"submit\" value=\"Войти\"></td></tr>\n</table>\n</form>\n";
    return page("Вход в личный кабинет", body);
}

std::string FakePortal::mainPage(const std::string& login, const std::string& balance)
{
    return page("Состояние счёта",
                "<table border=\"1\" cellpadding=\"3\">\n<tr><td>Абонент: <b>" + login
                    + "</b></td></tr>\n<tr><td>Тарифный план: <b>Домашний 100</b></td></tr>\n"
                      "<tr><td>Актуальный баланс: <b>" + balance + " руб.</b></td></tr>\n"
                      "<tr><td>Статус: <b>активен</b></td></tr>\n</table>\n");
}

std::string FakePortal::sessionLogin(const SentRequest& request) const
{
    const std::string cookies = request.header("Cookie");
    const std::string prefix = std::string(kCookieName) + "=";
    std::size_t start = 0;
    // The Cookie header is split on ';' and leading spaces are trimmed; the first part named
    // tivasid decides, and a token that is not in m_sessions gives an empty login.
    while (start < cookies.size()) {
        std::size_t end = cookies.find(';', start);
        if (end == std::string::npos)
            end = cookies.size();
        std::string part = cookies.substr(start, end - start);
        while (!part.empty() && part.front() == ' ')
            part.erase(0, 1);
        if (part.rfind(prefix, 0) == 0) {
            const auto found = m_sessions.find(part.substr(prefix.size()));
            return found == m_sessions.end() ? std::string() : found->second;
        }
        start = end + 1;
    }
    return {};
}

HttpResponse FakePortal::route(const SentRequest& request)
{
    // Failures come before redirects and routing, so a failing path fails even when no one is
    // logged in.
    if (auto failure = m_failures.find(request.path); failure != m_failures.end()) {
        const int status = failure->second.status;
        // After "remaining" answers the rule is erased; for example, count 2 fails two requests
        // and the third goes through.
        if (failure->second.remaining > 0 && --failure->second.remaining == 0)
            m_failures.erase(failure);
        return Answer(page("Ошибка", "<p>Ошибка " + std::to_string(status) + "</p>\n"), kPageType, status);
    }
    if (auto redirect = m_redirects.find(request.path); redirect != m_redirects.end()) {
        if (redirect->second > 0 && --redirect->second == 0)
            m_redirects.erase(redirect);
        HttpResponse moved = Answer("", kPageType, 302);
        // The redirect points back at the same URL, so the client returns to this path until the
        // count runs out.
        moved.headers.emplace_back("Location", request.request.url);
        return moved;
    }
    if (request.path == "/" || request.path == "/main.html")
        return mainHtml(request);
    if (request.path == "/payact.html")
        return payactHtml(request);
    return Answer(page("Не найдено", "<p>Страница не найдена.</p>\n"), kPageType, 404);
}

HttpResponse FakePortal::mainHtml(const SentRequest& request)
{
    bool loginGiven = false;
    const std::string user = field(request.fields, "oper_user", &loginGiven);
    const std::string password = field(request.fields, "passwd", &loginGiven);
    // Either login field alone counts as an attempt; the missing one is compared as an empty
    // string.
    if (loginGiven) {
        const auto account = accounts.find(user);
        if (account == accounts.end() || account->second.password != password)
            return Answer(loginPage("Неверный логин или пароль."), kPageType);
        // Tokens are "s" followed by an increasing counter, so each login gets a new session.
        const std::string token = "s" + std::to_string(m_nextSession++);
        m_sessions[token] = user;
        HttpResponse welcome = Answer(page("Личный кабинет", "<p>Добро пожаловать, " + user + ".</p>\n"), kPageType);
        welcome.headers.emplace_back("Set-Cookie", std::string(kCookieName) + "=" + token + "; Path=/; HttpOnly; Secure");
        return welcome;
    }
    const std::string login = sessionLogin(request);
    if (login.empty())
        return Answer(loginPage(), kPageType);
    // A page set by the test replaces the account page for that login, with its own content type.
    if (const auto override = m_pages.find(login); override != m_pages.end())
        return Answer(override->second.first, override->second.second);
    return Answer(mainPage(login, accounts.at(login).balance), kPageType);
}

HttpResponse FakePortal::payactHtml(const SentRequest& request)
{
    const std::string login = sessionLogin(request);
    if (login.empty())
        return Answer(loginPage(), kPageType);
    // The "live" field chooses the operation; any other value answers with an empty note.
    const std::string operation = field(request.fields, "live");
    std::string note;
    if (operation == "formexpay") {
        const auto pin = pins.find(field(request.fields, "expay"));
        if (pin == pins.end()) {
            note = "Карта не найдена или уже активирована.";
        } else {
            m_pending.emplace_back(login, pin->second);
            // The PIN is erased once accepted, so a second activation reports it as not found.
            pins.erase(pin);
            note = "Карта принята, средства поступят в течение минуты.";
        }
    } else if (operation == "claimpay") {
        const std::string amount = field(request.fields, "clpay");
        const std::optional<std::int64_t> value = parseMoney(amount);
        // The amount must parse and be above zero; it is queued as the original text and added
        // later by applyPayments.
        if (!value || *value <= 0) {
            note = "Неверная сумма обещанного платежа.";
        } else {
            m_pending.emplace_back(login, amount);
            note = "Обещанный платёж принят.";
        }
    }
    return Answer(page("Платежи", "<p>Абонент: <b>" + login + "</b></p>\n<p>" + note + "</p>\n"), kPageType);
}
