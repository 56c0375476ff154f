#pragma once
// The provider's portal played on a scripted transport, as the demo portal plays it on
// loopback (tools/demo-portal/demo_portal.py): form POSTs to /main.html log in (a session
// cookie) and show the balance page, /payact.html takes cards and promised payments. Pages
// are windows-1251, named only in their meta tag. Test hooks replace a page, make a path
// fail or redirect a number of times, end the sessions. A payment reaches the balance only
// when the test applies it (applyPayments), as the real portal applies it a moment later.

#include "ScriptedTransport.h"

#include <map>
#include <string>
#include <vector>

class FakePortal {
public:
    // Plays the portal on transport, which must outlive it; one account demo/demo123 with
    // the balance 123,45.
    explicit FakePortal(ScriptedTransport& transport);

    struct Account {
        std::string password;
        std::string balance; // the text on the balance line, e.g. "123,45"
    };
    std::map<std::string, Account> accounts{{"demo", {"demo123", "123,45"}}};
    std::map<std::string, std::string> pins; // card PIN -> nominal text

    // The raw page (bytes) shown to a logged-in login instead of the balance page.
    void setPage(const std::string& login, std::string bytes, std::string contentType = "text/html");
    void clearPage(const std::string& login) { m_pages.erase(login); }
    // The next count requests to path answer status (count -1: every one; 0: none).
    void setFailure(const std::string& path, int status, int count);
    // The next count requests to path answer 302 to the same address (-1: every one).
    void setRedirects(const std::string& path, int count);
    // Every session ends: the next page request shows the login form.
    void logoutAll() { m_sessions.clear(); }
    // Payments accepted since the last call reach their balances.
    void applyPayments();
    std::string balance(const std::string& login) const { return accounts.at(login).balance; }
    int sessions() const { return int(m_sessions.size()); }
    // The login whose session a request's cookie names; "" without one (or for one that ended).
    std::string sessionOf(const SentRequest& request) const { return sessionLogin(request); }

    // The login form's page, as a refused login or an ended session shows it.
    static std::string loginPage(const std::string& message = {});
    // The balance page of a login.
    static std::string mainPage(const std::string& login, const std::string& balance);

private:
    HttpResponse route(const SentRequest& request);
    HttpResponse mainHtml(const SentRequest& request);
    HttpResponse payactHtml(const SentRequest& request);
    std::string sessionLogin(const SentRequest& request) const;

    struct Counted {
        int status = 0;
        int remaining = 0;
    };
    std::map<std::string, std::pair<std::string, std::string>> m_pages;
    std::map<std::string, Counted> m_failures;
    std::map<std::string, int> m_redirects;
    std::map<std::string, std::string> m_sessions; // cookie value -> login
    std::vector<std::pair<std::string, std::string>> m_pending; // login, amount text
    int m_nextSession = 1;
};

// A money text of the portal ("123,45", "-5", "1.9999") plus another, in the portal's
// form: a comma and at least two fraction digits.
std::string AddMoneyTexts(const std::string& a, const std::string& b);
