#include "tools/cli/cli_account.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "access/accounts_file.h"
#include "access/secret_text.h"

namespace cli {

std::string refusedAccount(const std::filesystem::path& accountsFile, const std::string& user,
                           const std::string& password) {
    const accounts::AccountsFile file(accountsFile);
    if (!file.exists()) return "missing account file " + accountsFile.string();
    std::vector<accounts::Account> records;
    try {
        records = file.read();
    } catch (const accounts::AccountsFileError& e) {
        return e.what();
    }
    if (records.empty()) return "the account file holds no valid accounts";
    // An unknown name and a wrong password get the same answer after the same work.
    const auto matches = accounts::findLogins(records, user, password);
    if (matches.empty()) return "wrong username or password";
    // When several records match, the last one decides, as in the window.
    if (!matches.back()->device) return "the account " + user + " has no permission for M-Bus devices";
    return {};
}

namespace {

// The terminal as it was before the prompt, for a Ctrl+C while the echo is off.
termios promptSaved{};
int promptFd = -1;

void restoreAndRaise(int signal) {
    ::tcsetattr(promptFd, TCSAFLUSH, &promptSaved);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string readLine(std::FILE* in) {
    std::string line;
    // Room enough that the password is not copied into freed memory as it grows.
    line.reserve(256);
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string readPassword(std::FILE* in, std::FILE* prompt) {
    const int fd = ::fileno(in);
    termios saved{};
    if (::isatty(fd) != 1 || ::tcgetattr(fd, &saved) != 0) return readLine(in);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    promptSaved = saved;
    promptFd = fd;
    struct sigaction restore {
    }, before{};
    restore.sa_handler = restoreAndRaise;
    ::sigemptyset(&restore.sa_mask);
    ::sigaction(SIGINT, &restore, &before);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    // Echo is off before the prompt shows, so nothing typed after it is ever echoed.
    std::fputs("Password: ", prompt);
    std::fflush(prompt);
    std::string password = readLine(in);
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::sigaction(SIGINT, &before, nullptr);
    return password;
}

}  // namespace cli
