#pragma once
// The window and the system as the program's logic sees them, for every test folder: one
// window that implements every view and the message boxes and writes each call into one
// journal (UTF-8 lines, so that tests check the order of statuses, message processing,
// boxes, notices, timer and button changes), a scheduler whose later calls the test runs,
// a password store in memory, and (ClockFakes.h) the clocks, time zones and regional
// settings the test sets.

#include "controller/ProgramViews.h"
#include "platform/Clock.h"
#include "platform/Ui.h"
#include "portal/AccountOperations.h"
#include "platform/PasswordStore.h"
#include "settings/Settings.h"

#include "ClockFakes.h"
#include "MemoryPasswordStore.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class FakeWindow : public controller::ProgramViews,
                   public controller::HistoryWindowOpener,
                   public CheckTimer {
public:
    // Every call, in order: "status T", "process", "label T", "hint T", "notice T",
    // "activate on|off", "claim on|off", "focus pin", "interval N", "restart N",
    // "autostart mark on|off", "wait N", "forecast T", "history shown", "history changed"
    // (and the boxes of a RecordingDialogs told so).
    std::vector<std::string> journal;

    // The controls.
    std::u16string loginText;
    std::u16string passwordText;
    std::u16string pin;
    std::u16string amount = u"2";
    bool autoUpdateMark = false;
    bool autostartMark = false;
    bool autoUpdateEnabled = true;
    std::u16string autoUpdateHint;
    std::u16string caption;
    std::u16string domain;
    std::u16string label = u"0";
    std::u16string hint;
    std::u16string forecast; // the line under the balance
    bool balanceStale = false; // the tray icon dimmed
    // The combo box "Аккаунт": the names, the one shown, whether "Удалить" may remove it.
    std::vector<std::u16string> accountNames;
    std::size_t chosenAccount = 0;
    bool accountRemovable = false;
    bool activateEnabled = true;
    bool claimEnabled = true;
    std::int64_t timerInterval = 5000;
    int timerRestarts = 0; // how often the timer's count started anew

    struct Notice {
        std::u16string text;
        int timeoutMs;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;

    // Runs at every processEvents(), where nested handlers would run in the program, and
    // during every wait.
    std::function<void()> onProcessEvents;
    std::function<void()> onWait;

    // The wait of the operations: journalled, then onWait.
    Wait waiter()
    {
        return [this](std::chrono::milliseconds duration) {
            journal.push_back("wait " + std::to_string(duration.count()));
            waits.push_back(duration);
            if (onWait)
                onWait();
        };
    }
    std::vector<std::chrono::milliseconds> waits;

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
    std::ptrdiff_t indexOf(const std::string& prefix) const
    {
        for (std::size_t i = 0; i < journal.size(); ++i)
            if (journal[i].rfind(prefix, 0) == 0)
                return std::ptrdiff_t(i);
        return -1;
    }
    // The journal from that position on.
    std::vector<std::string> from(std::ptrdiff_t index) const
    {
        return std::vector<std::string>(journal.begin() + index, journal.end());
    }
    std::string joined() const
    {
        std::string all;
        for (const std::string& line : journal)
            all += line + " | ";
        return all;
    }

    // StatusLine
    void setStatus(const std::u16string& text) override
    {
        m_status = text;
        journal.push_back("status " + Utf8(text));
    }
    std::u16string status() const override { return m_status; }
    void processEvents() override
    {
        journal.push_back("process");
        if (onProcessEvents)
            onProcessEvents();
    }

    // BalanceView and SettingsView
    std::u16string login() const override { return loginText; }
    std::u16string password() const override { return passwordText; }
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
    void showNotice(const std::u16string& text, int timeoutMs) override
    {
        notices.push_back({text, timeoutMs});
        journal.push_back("notice " + Utf8(text));
    }
    void setBalanceStale(bool stale) override { balanceStale = stale; }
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
    void disableSelfUpdate(const std::u16string& hint) override
    {
        autoUpdateMark = false;
        autoUpdateEnabled = false;
        autoUpdateHint = hint;
    }
    void setForecastText(const std::u16string& text) override
    {
        forecast = text;
        journal.push_back("forecast " + Utf8(text));
    }
    void setAccounts(const std::vector<std::u16string>& names, std::size_t chosen, bool removable) override
    {
        accountNames = names;
        chosenAccount = chosen;
        accountRemovable = removable;
    }

    // HistoryWindowOpener
    void showHistory() override { journal.push_back("history shown"); }
    void historyChanged() override { journal.push_back("history changed"); }

    // CheckTimer
    std::int64_t interval() const override { return timerInterval; }
    void setInterval(std::int64_t milliseconds) override
    {
        journal.push_back("interval " + std::to_string(milliseconds));
        if (milliseconds != timerInterval)
            ++timerRestarts;
        timerInterval = milliseconds;
    }
    void restart(std::int64_t milliseconds) override
    {
        journal.push_back("restart " + std::to_string(milliseconds));
        ++timerRestarts;
        timerInterval = milliseconds;
    }

private:
    std::u16string m_status;
};

inline void PrintTo(const FakeWindow::Notice& notice, std::ostream* os)
{
    *os << "{" << Utf8(notice.text) << ", " << notice.timeoutMs << "}";
}

// The message boxes: what they said, and the answer of the question box. With a journal
// (usually the window's) each box also goes there: "box T", "error T", "ask T".
class RecordingDialogs : public Dialogs {
public:
    explicit RecordingDialogs(std::vector<std::string>* journal = nullptr) : m_journal(journal) { }
    std::vector<std::u16string> messages;
    std::vector<std::u16string> errors;
    std::vector<std::u16string> questions;
    std::vector<std::u16string> notes; // the notes of the boxes that had one
    std::u16string questionCaption;
    Answer answer = Answer::Cancel;
    // What the new account's dialog is answered with; nothing: it is cancelled.
    std::optional<NewAccountFields> newAccount;
    int newAccountAsked = 0;

    void showMessage(const std::u16string& text) override
    {
        messages.push_back(text);
        record("box ", text);
    }
    void showMessageWithNote(const std::u16string& text, const std::u16string& note) override
    {
        showMessage(text);
        notes.push_back(note);
    }
    Answer askYesNoCancel(const std::u16string& caption, const std::u16string& text) override
    {
        questionCaption = caption;
        questions.push_back(text);
        record("ask ", text);
        return answer;
    }
    void showError(const std::u16string& text) override
    {
        errors.push_back(text);
        record("error ", text);
    }
    std::optional<NewAccountFields> askNewAccount() override
    {
        ++newAccountAsked;
        return std::exchange(newAccount, std::nullopt);
    }

private:
    void record(const char* kind, const std::u16string& text)
    {
        if (m_journal)
            m_journal->push_back(kind + Utf8(text));
    }
    std::vector<std::string>* m_journal;
};

// Keeps later calls until the test runs them.
class RecordingScheduler : public Scheduler {
public:
    struct Call {
        std::chrono::milliseconds delay;
        std::function<void()> function;
        bool done = false;
    };
    std::vector<Call> calls;

    void callLater(std::chrono::milliseconds delay, std::function<void()> function) override
    {
        calls.push_back({delay, std::move(function)});
    }
    // Runs the call of that number (in the order they came) as if its time were up; each
    // runs at most once.
    void runDue(std::size_t index)
    {
        Call& call = calls.at(index);
        if (call.done)
            return;
        call.done = true;
        call.function();
    }
    // Runs every call not yet run, those added meanwhile included.
    void runAll()
    {
        for (std::size_t i = 0; i < calls.size(); ++i)
            runDue(i);
    }
};
