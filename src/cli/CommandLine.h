#pragma once
// The command line of the program (the Linux executable and Saldomon.exe alike): the
// balance and the history for scripts and status bars, read from the history file. None
// of its commands opens a window, takes the one-program lock or writes settings.ini.
//
//   --balance [--json]    the latest successful check and the forecast; exit 1 when
//                         nothing was recorded yet
//   --check [--json]      one live check, recorded, then printed as --balance; exit 1 on
//                         failure (the status line's failure text on standard error)
//   --history [--days N]  CSV: every record, or those last seen within the last N days
//   --help, --version     on standard output
// Each of the first three is about the first account, or the one --account LOGIN|NAME
// picks; --balance and --check take --all instead: every account, one line (or JSON
// object) each, starting with its name. Anything else: the usage on standard error,
// exit 2 (an unknown --account too, with the known names).

#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Action { Window, Balance, Check, History, Help, Version, Invalid };

struct Request {
    Action action = Action::Window;
    bool json = false;
    std::optional<std::int64_t> days;
    std::optional<std::u16string> account; // --account: a login or a name
    bool all = false;                      // --all: every account
    std::u16string problem;                // what was wrong, for Invalid
};

// The arguments after the program's name. None: the window program.
Request parseArguments(const std::vector<std::u16string>& arguments);

// Where the command's texts go (the system's standard output and error in the program).
class Output {
public:
    virtual ~Output() = default;
    virtual void out(std::u16string_view text) = 0;
    virtual void err(std::u16string_view text) = 0;
};

// What a live check for --check reports: a successful one has recorded its balance in the
// history file; a failed one gives the status line's failure text.
struct LiveCheckResult {
    bool succeeded = false;
    std::u16string failureText;
};

// An account the program watches, as the commands name it.
struct Account {
    std::u16string login;
    std::u16string name;
};

struct Context {
    Output& output;
    const UtcClock& clock;
    const TimeZone& zone;
    char16_t decimalSeparator = u',';
    std::u16string historyPath;
    // The saved accounts, the first one first (a program without a login has one with an
    // empty login); each command shows the records of its account only.
    std::vector<Account> accounts;
    std::u16string version;
    std::function<LiveCheckResult(const Account&)> liveCheck;
};

// Runs a request other than Window; returns the exit code.
int runCommand(const Request& request, const Context& context);

// Standard error's text for --balance when the login has no record yet.
inline constexpr std::u16string_view kNothingRecordedText = u"Баланс ещё не проверялся.";

} // namespace cli
