#pragma once
// The command line inside the program. Both executables parse their arguments first thing;
// a command runs here and the program ends with its exit code, before any window, the
// one-program lock or a write of settings.ini. The entry first keeps the log off the
// standard streams (platform::SetLogToStandardError), which carry the answer alone.

#include "cli/CommandLine.h"
#include "platform/SystemServices.h"

#include <string>

namespace settings {
struct ProgramFiles;
}

namespace cli {

// What a command takes from the running program: the executable, the system's services
// (the same set the window program is given) and where its answer goes. Every reference
// must outlive the command.
struct SystemParts {
    std::u16string executablePath; // the running executable, in full
    const platform::SystemServices& system;
    Output& output;
};

// Runs a command (anything but Action::Window) for the saved login, the history file and
// the connection settings where the program keeps them (ProgramFiles: beside the
// executable, or the user's folders when installed); the exit code.
int runProgramCommand(const Request& request, const SystemParts& parts);

// The saved accounts: the first ("Логин" of "Настройки", named by its login) and those of
// the sections [Аккаунт 2] … [Аккаунт 5].
std::vector<Account> savedAccounts(const std::u16string& settingsFolder);

// --check's live check of an account: its login and the password the window program would
// use (the secret store's; for the first account the legacy one of settings.ini as it
// stands when the store has none), the balance read from the portal in a session of its
// own and recorded in the history. The failure text is the status line's.
LiveCheckResult checkAndRecord(const SystemParts& parts, const settings::ProgramFiles& files, const Account& account);

// The command's texts onto the system's standard output and error.
class StandardOutput : public Output {
public:
    void out(std::u16string_view text) override;
    void err(std::u16string_view text) override;
};

// The status line's text when the login or the password is not filled in.
inline constexpr std::u16string_view kNoCredentialsText = u"Введите логин и пароль.";

} // namespace cli
