// tovikset-users: makes and lists accounts of the accounts file, so that an installation can get
// its first Administrator (the program itself never creates the file).
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "access/accounts_file.h"
#include "access/short_date.h"

namespace {

// Exit codes: 2 when the command line itself is wrong, 1 when a valid command could not be carried
// out.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

constexpr const char* kUsage =
    "usage: tovikset-users add FILE USER LEVEL [--device] [--comm] [--display]\n"
    "       tovikset-users list FILE\n"
    "\n"
    "add   creates FILE (and its folder, both for their owner only) when missing, then adds the\n"
    "      account USER, or changes it when FILE holds it already (the name and registration date\n"
    "      stay). The password is one\n"
    "      line of standard input, 1 to 10 characters; it is not echoed on a terminal.\n"
    "      LEVEL is Administrator, Setup, Operator or another text of at most 15 characters.\n"
    "      --device, --comm, --display grant the m-bus device, communication and display rights.\n"
    "list  prints user, access level, registration date and the three rights, tab separated;\n"
    "      a control character in a text is printed as \\xNN and a backslash as \\\\.\n";

int usage(const std::string& problem) {
    std::cerr << "tovikset-users: " << problem << "\n" << kUsage;
    return kUsageError;
}

// Echo is turned off while the password is typed and turned back on even after Ctrl-C.
termios savedTerminal;
// True only while the terminal is really in the quiet mode, so savedTerminal is never applied
// before it has been filled.
bool echoOff = false;

// Called from the normal path and from the signal handler. Clearing the flag makes a second call
// do nothing.
void restoreEcho() {
    if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    echoOff = false;
}

// With the default action back in place the signal is raised again, so the process still ends by
// that signal and its parent sees the true cause.
void onSignal(int sig) {
    restoreEcho();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Reads one line, from a terminal or a pipe; only a terminal gets the prompt and the echo
// handling. False means the input ended before giving a line.
bool readPassword(std::string& password) {
    const bool tty = isatty(STDIN_FILENO);
    if (tty && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The handlers go in before echo is switched off, so an interruption during typing finds
        // them ready.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // If the terminal refuses the change, the flag stays false and there is nothing to
        // restore.
        echoOff = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
        // The prompt goes to standard error, which keeps standard output for the result alone.
        std::cerr << "Password: " << std::flush;
    }
    const bool got = static_cast<bool>(std::getline(std::cin, password));
    if (tty) {
        restoreEcho();
        // The user's own Enter was not echoed, so the cursor has to be moved to a new line here.
        std::cerr << '\n';
    }
    // Input with CRLF line ends leaves a carriage return that would otherwise become part of the
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return got;
}

// Today as the program writes a registration date (its locale's short date is this one too).
std::string today() {
    // Takes the time format from the user's environment; without this call a C program stays in
    // the "C" locale.
    std::setlocale(LC_TIME, "");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900, months from 0 and Sunday as weekday 0, while this date wants
    // full years, months from 1 and Sunday as 7. December 2030 is held as year 130 and month 11.
    const std::string date = accounts::systemShortDate({.year = local.tm_year + 1900,
                                                        .month = local.tm_mon + 1,
                                                        .day = local.tm_mday,
                                                        .dayOfWeek = local.tm_wday == 0 ? 7 : local.tm_wday});
    return date.substr(0, accounts::kDateChars);
}

// args[0] is the command word itself, so FILE is args[1] and the options begin at args[4]. All
// arguments are checked before the password is asked for, and the file is not touched until the
// password has passed its checks too.
int add(const std::vector<std::string_view>& args) {
    if (args.size() < 4) return usage("add needs FILE, USER and LEVEL");
    accounts::AccountChange change;
    change.user = args[2];
    change.accessLevel = args[3];
    for (std::size_t i = 4; i < args.size(); ++i) {
        if (args[i] == "--device")
            change.device = true;
        else if (args[i] == "--comm")
            change.communication = true;
        else if (args[i] == "--display")
            change.display = true;
        else
            return usage("unknown option '" + std::string(args[i]) + "'");
    }
    if (change.user.empty() || change.user.size() > accounts::kUserChars)
        return usage("USER must be 1 to 10 characters");
    if (change.accessLevel.empty() || change.accessLevel.size() > accounts::kLevelChars)
        return usage("LEVEL must be 1 to 15 characters");
    if (accounts::hasControlCharacters(change.user) || accounts::hasControlCharacters(change.accessLevel))
        return usage("USER and LEVEL cannot hold control characters (tab, newline, escape, ...)");

    std::string password;
    const bool got = readPassword(password);
    // sodium_memzero is used because a compiler may drop an ordinary clearing of memory that is
    // not read again.
    const auto forget = [&] { sodium_memzero(password.data(), password.size()); };
    if (!got || password.empty()) {
        std::cerr << "tovikset-users: no password on standard input\n";
        return kFailure;
    }
    if (password.size() > 10) {
        // The rejected password is wiped as well, before the function returns.
        forget();
        std::cerr << "tovikset-users: the password must be at most 10 characters\n";
        return kFailure;
    }
    change.password = password;
    // From here the only copy this function needs is the one in change, which is wiped on both the
    // success and the exception path below.
    forget();

    const accounts::AccountsFile file{std::filesystem::path(args[1])};
    try {
        // An existing file is kept, so adding a second account leaves the first in place.
        if (!file.exists()) file.create();
        const auto result = accounts::addOrChange(file, change, today());
        sodium_memzero(change.password.data(), change.password.size());
        std::cout << (result == accounts::ChangeResult::Added ? "added " : "changed ") << change.user << '\n';
        // The file is read back after the change, so the check covers the accounts already there
        // as well as this one. Changing the last Administrator to Operator, for instance, brings
        // up the note; the command still succeeds with 0.
        bool administrator = false;
        for (const auto& a : file.read())
            administrator = administrator || a.accessLevel == accounts::kAdministrator;
        if (!administrator)
            std::cerr << "tovikset-users: note: " << file.path().string()
                      << " holds no Administrator account, so no one can manage the users\n";
    } catch (const std::exception& e) {
        // An exception may come from any step above, before or after the first wipe; wiping twice
        // does no harm.
        sodium_memzero(change.password.data(), change.password.size());
        std::cerr << "tovikset-users: " << e.what() << '\n';
        return kFailure;
    }
    return 0;
}

int list(const std::vector<std::string_view>& args) {
    if (args.size() != 2) return usage("list needs FILE only");
    const accounts::AccountsFile file{std::filesystem::path(args[1])};
    try {
        // The whole file is read before the heading is printed, so a file that cannot be read
        // produces only the error message.
        const auto all = file.read();
        const auto yesNo = [](bool b) { return b ? "Yes" : "No"; };
        // An old or foreign file may hold control characters: they must not reach the terminal.
        const auto escape = accounts::escapeControlCharacters;
        std::cout << "User\tAccess\tDate reg.\tm-bus\tComm\tDisplay\n";
        for (const auto& a : all)
            std::cout << escape(a.user) << '\t' << escape(a.accessLevel) << '\t' << escape(a.registered) << '\t'
                      << yesNo(a.device)
                      << '\t' << yesNo(a.communication) << '\t' << yesNo(a.display) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "tovikset-users: " << e.what() << '\n';
        return kFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The views point into argv, which lives as long as the program, so no text is copied. The
    // program name is left out, which makes args[0] the command.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no command");
    if (args[0] == "-h" || args[0] == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "add") return add(args);
    if (args[0] == "list") return list(args);
    return usage("unknown command '" + std::string(args[0]) + "'");
}
