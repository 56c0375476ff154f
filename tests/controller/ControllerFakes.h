/*
 * Test doubles that stand in for the window, dialogs, network, scheduler, clock and regional
 * settings. FakeWindow implements all six view interfaces, so one object can fill every window
 * role the controller is given. Its getters return public fields that a test sets before acting.
 * Its setters either update a field, append to the journal, or do both. RecordingDialogs,
 * CannedTransport and RecordingScheduler keep what they are handed and give back preset or
 * scripted results. FixedClock and RussianLocale always return the same time and formatting.
 */
#pragma once
// The main window and the system as the controller sees them, recording what it does:
// every call on the window goes into one journal (UTF-8 lines) so that tests can check
// the order of hints, statuses, message processing and timer changes.

#include "controller/MainController.h"
#include "platform/Charsets.h"
#include "platform/HttpTransport.h"
#include "settings/PasswordStore.h"

#include "MemoryPasswordStore.h"
#include "TestSupport.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Only calls whose order matters write to the journal. setLogin, setPassword, setCaption,
// setDomainText, setAutoUpdate and disableSelfUpdate only change fields, so tests read those
// fields directly.
class FakeWindow : public StatusLine,
                   public BalanceView,
                   public SettingsView,
                   public OperationsView,
                   public MainView,
                   public CheckTimer {
public:
    // Each entry is a keyword followed by the argument. For example, setStatus(u"ok") gives
    // "status ok", setButtonEnabled(ActivateCard, false) gives "activate off", and
    // setInterval(3000) gives "interval 3000".
    std::vector<std::string> journal;
    std::u16string loginText;
    std::u16string passwordText;
    std::u16string pin;
    // amountText returns this until a test changes it.
    std::u16string amount = u"2";
    bool autoUpdateMark = false;
    bool autostartMark = false;
    // Starts true and only disableSelfUpdate clears it.
    bool autoUpdateEnabled = true;
    std::u16string autoUpdateHint;
    std::u16string caption;
    std::u16string domain;
    std::u16string label = u"0";
    std::u16string hint;
    // interval() reports this value. setInterval and restart both overwrite it and differ only in
    // the journal keyword they write.
    std::int64_t timerInterval = 5000;
    bool activateEnabled = true;
    bool claimEnabled = true;

    // The journal lines that start with prefix.
    std::vector<std::string> entries(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : journal)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    // Position of the first line that starts with prefix; -1 when there is none.
    int indexOf(const std::string& prefix) const
    {
        for (std::size_t i = 0; i < journal.size(); ++i)
            if (journal[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    }

    // StatusLine
    void setStatus(const std::u16string& text) override
    {
        // Kept apart from the journal so that status() returns the latest text without scanning.
        m_status = text;
        journal.push_back("status " + Utf8(text));
    }
    std::u16string status() const override { return m_status; }
    void processEvents() override { journal.push_back("process"); }

    // BalanceView and SettingsView
    std::u16string login() const override { return loginText; }
    std::u16string password() const override { return passwordText; }
    // autoUpdateChecked and autoUpdate both read autoUpdateMark, so the balance side and the
    // settings side always agree.
    bool autoUpdateChecked() const override { return autoUpdateMark; }
    void setBalanceLabel(const std::u16string& text) override
    {
        label = text;
        journal.push_back("label " + Utf8(text));
    }
    void setTrayHint(const std::u16string& text) override
    {
        hint = text;
        journal.push_back("hint " + Utf8(text));
    }
    // The second argument is ignored; only the text is journaled.
    void showNotice(const std::u16string& text, int) override { journal.push_back("notice " + Utf8(text)); }
    void setLogin(const std::u16string& text) override { loginText = text; }
    void setPassword(const std::u16string& text) override { passwordText = text; }
    bool autoUpdate() const override { return autoUpdateMark; }
    void setAutoUpdate(bool checked) override { autoUpdateMark = checked; }

    // OperationsView
    std::u16string pinText() const override { return pin; }
    std::u16string amountText() const override { return amount; }
    void setButtonEnabled(Button button, bool enabled) override
    {
        (button == Button::ActivateCard ? activateEnabled : claimEnabled) = enabled;
        journal.push_back(std::string(button == Button::ActivateCard ? "activate " : "claim ")
                          + (enabled ? "on" : "off"));
    }
    void focusPin() override { journal.push_back("focus pin"); }

    // MainView
    void setCaption(const std::u16string& text) override { caption = text; }
    void setDomainText(const std::u16string& text) override { domain = text; }
    void setAutostartMark(bool checked) override
    {
        autostartMark = checked;
        journal.push_back(checked ? "autostart mark on" : "autostart mark off");
    }
    // Unchecks and disables the box and keeps the hint, but writes nothing to the journal.
    void disableSelfUpdate(const std::u16string& hint) override
    {
        autoUpdateMark = false;
        autoUpdateEnabled = false;
        autoUpdateHint = hint;
    }

    // CheckTimer
    std::int64_t interval() const override { return timerInterval; }
    void setInterval(std::int64_t milliseconds) override
    {
        journal.push_back("interval " + std::to_string(milliseconds));
        timerInterval = milliseconds;
    }
    void restart(std::int64_t milliseconds) override
    {
        journal.push_back("restart " + std::to_string(milliseconds));
        timerInterval = milliseconds;
    }

private:
    std::u16string m_status;
};

class RecordingDialogs : public Dialogs {
public:
    std::vector<std::u16string> messages;
    std::vector<std::u16string> errors;
    std::vector<std::u16string> questions;
    // Every question returns this same answer until the test changes it.
    Answer answer = Answer::Cancel;
    std::vector<std::u16string> notes; // the notes of the boxes that had one
    void showMessage(const std::u16string& text) override { messages.push_back(text); }
    void showMessageWithNote(const std::u16string& text, const std::u16string& note) override
    {
        // Boxes with a note also go into messages, so messages counts every box shown.
        messages.push_back(text);
        notes.push_back(note);
    }
    // The title is ignored; only the question text is kept.
    Answer askYesNoCancel(const std::u16string&, const std::u16string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void showError(const std::u16string& text) override { errors.push_back(text); }
};

// Answers every request with the reply function's answer (by default a refused
// connection) and keeps the addresses asked for.
class CannedTransport : public HttpTransport {
public:
    std::vector<std::string> urls;
    // With nothing set, every request fails as a refused connection.
    std::function<HttpResponse(const HttpRequest&)> reply = [](const HttpRequest&) -> HttpResponse {
        throw HttpError("Connection refused");
    };
    HttpResponse send(const HttpRequest& request) override
    {
        // The address is recorded before reply runs, so urls lists failed requests too.
        urls.push_back(request.url);
        return reply(request);
    }
};

// Keeps later calls until the test runs them.
class RecordingScheduler : public Scheduler {
public:
    struct Call {
        std::chrono::milliseconds delay;
        std::function<void()> function;
    };
    std::vector<Call> calls;
    void callLater(std::chrono::milliseconds delay, std::function<void()> function) override
    {
        calls.push_back({delay, std::move(function)});
    }
    void runAll()
    {
        // Pending calls are moved out first. A function that schedules another call during runAll
        // adds it to the emptied calls list for a later runAll. It does not run in this pass or
        // disturb the loop.
        std::vector<Call> due;
        due.swap(calls);
        for (Call& call : due)
            call.function();
    }
};

class FixedClock : public Clock {
public:
    std::int64_t seconds = 1'800'000'000;
    std::int64_t localSeconds() const override { return seconds; }
    // Fixed no matter what seconds holds, so advancing seconds never changes the date.
    Date today() const override { return Date{2026, 12, 20}; }
};

// Russian regional settings.
class RussianLocale : public Locale {
public:
    char16_t decimalSeparator() const override { return u','; }
    std::u16string shortDate(const Date& date) const override
    {
        // Pads to two digits, e.g. 5 gives "05" and 12 gives "12". So Date{2026, 12, 20} becomes
        // "20.12.2026".
        auto two = [](int n) { return std::u16string{char16_t(u'0' + n / 10), char16_t(u'0' + n % 10)}; };
        return two(date.day) + u"." + two(date.month) + u"." + U(std::to_string(date.year));
    }
};
