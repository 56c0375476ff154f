#pragma once
// The main window as the balance monitor sees it, recording every call in one journal so
// that tests can check the order of statuses, message processing, notices and timer calls;
// and a clock and regional settings the tests set.

#include "platform/Clock.h"
#include "platform/Ui.h"

#include "TestSupport.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class FakeWindow : public StatusLine, public BalanceView, public CheckTimer {
public:
    std::vector<std::u16string> journal;
    std::u16string loginText;
    std::u16string passwordText;
    bool autoUpdate = false;
    std::u16string label;
    std::u16string hint;
    struct Notice {
        std::u16string text;
        int timeoutMs;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;
    std::int64_t timerInterval = 5000;
    int timerRestarts = 0; // how often the count started anew
    // Runs at every processEvents(), where nested handlers would run in the program.
    std::function<void()> onProcessEvents;

    void setStatus(const std::u16string& text) override
    {
        m_status = text;
        journal.push_back(u"status " + text);
    }
    std::u16string status() const override { return m_status; }
    void processEvents() override
    {
        journal.push_back(u"process");
        if (onProcessEvents)
            onProcessEvents();
    }

    std::u16string login() const override { return loginText; }
    std::u16string password() const override { return passwordText; }
    bool autoUpdateChecked() const override { return autoUpdate; }
    void setBalanceLabel(const std::u16string& text) override
    {
        label = text;
        journal.push_back(u"label " + text);
    }
    void setTrayHint(const std::u16string& text) override
    {
        hint = text;
        journal.push_back(u"hint " + text);
    }
    void showNotice(const std::u16string& text, int timeoutMs) override
    {
        notices.push_back({text, timeoutMs});
        journal.push_back(u"notice " + text);
    }

    std::int64_t interval() const override { return timerInterval; }
    void setInterval(std::int64_t milliseconds) override
    {
        journal.push_back(U("interval " + std::to_string(milliseconds)));
        if (milliseconds != timerInterval)
            ++timerRestarts;
        timerInterval = milliseconds;
    }
    void restart(std::int64_t milliseconds) override
    {
        journal.push_back(U("restart " + std::to_string(milliseconds)));
        ++timerRestarts;
        timerInterval = milliseconds;
    }

    // The journal entries that start with prefix.
    std::vector<std::u16string> entries(std::u16string_view prefix) const
    {
        std::vector<std::u16string> matching;
        for (const std::u16string& entry : journal)
            if (entry.starts_with(prefix))
                matching.push_back(entry);
        return matching;
    }

private:
    std::u16string m_status;
};

class FakeClock : public Clock {
public:
    std::int64_t now = 0;
    std::int64_t localSeconds() const override { return now; }
    Date today() const override { return Date{2024, 3, 1}; }
};

// Regional settings with a chosen decimal separator and dd.MM.yyyy dates.
class FakeLocale : public Locale {
public:
    char16_t separator = u',';
    char16_t decimalSeparator() const override { return separator; }
    std::u16string shortDate(const Date& date) const override
    {
        auto twoDigits = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
        return U(twoDigits(date.day) + "." + twoDigits(date.month) + "." + std::to_string(date.year));
    }
};

inline void PrintTo(const FakeWindow::Notice& notice, std::ostream* os)
{
    *os << "{" << Utf8(notice.text) << ", " << notice.timeoutMs << "}";
}
