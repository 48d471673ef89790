// tovikset-cli on the Qt platform's real serial port and sockets: its commands against
// tovikset-sim over a pseudo-terminal and over loopback TCP with an account of an accounts file,
// the accounts it refuses, the link that cannot be opened, and Ctrl+C in the middle of a scan and
// of a search.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/free_port.h"
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>

#include <memory>
#include <set>

#include "access/test_accounts.h"
#include "cli/cli_process.h"
#include "mbus/json_lite.h"
#include "sim/sim_process.h"

namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

std::string idOf(const std::string& line) {
    return json_lite::parse(line)["row"]["ID"].str();
}

std::vector<std::string> ids(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(idOf(l));
    return out;
}

// The demo meters at primary addresses 1 to 6, in address order.
const std::vector<std::string> kFirstSix{"12345678", "23456789", "12345690",
                                         "23456780", "34567890", "35000001"};

using testsupport::freePort;

class CliThroughSim : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(clitest::kCli) || !std::filesystem::exists(simtest::kBinary))
            GTEST_SKIP() << "build the targets tovikset-cli and tovikset-sim first";
        accountsFile = folder.write("users.dat", accounts::testing::recordsOf(kAccounts));
    }
    // The technician's account: the accounts file's options before the command's.
    Args withAccount(const Args& args) const {
        Args all{"--accounts", accountsFile, "--user", "tech"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // The program run by the technician, the password on standard input.
    clitest::Run cli(const Args& args) const {
        return clitest::run(clitest::kCli, withAccount(args), kPassword + "\n");
    }
    // The simulated network on a pseudo-terminal at 19200 Bd, which keeps a search short.
    void startSerialSim() {
        tty = (folder.path() / "tty").string();
        sim = std::make_unique<simtest::SimProcess>(Args{"--link", tty, "--quiet", "--baud", "19200"});
        ASSERT_FALSE(sim->firstLine().empty());
    }
    // The serial port's options, then the command's.
    Args serial(const Args& command, bool fast = true) const {
        Args args{"--port", tty, "--baud", "19200"};
        if (fast) args.push_back("--fast");
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    static inline const std::string kPassword = "wire-2025";
    // The technician may use the bus; the viewer's account lacks the device permission.
    static inline const std::vector<accounts::Account> kAccounts{
        accounts::testing::account("viewer", "look", "Operator", false, true, true),
        accounts::testing::account("tech", kPassword, "Setup", true),
    };

    clitest::TempFolder folder;
    std::string accountsFile;
    std::string tty;
    std::unique_ptr<simtest::SimProcess> sim;
};

TEST_F(CliThroughSim, ScanReadAndSendOverARealSerialPort) {
    startSerialSim();
    const auto scan = cli(serial({"scan", "--from", "1", "--to", "6"}));
    ASSERT_EQ(scan.exitCode, 0) << scan.errors;
    EXPECT_EQ(ids(scan.lines), kFirstSix);
    EXPECT_EQ(scan.errors.rfind(tty + " - 19200,8,Even\n", 0), 0u) << scan.errors;

    const auto multi = cli(serial({"--multi", "read", "--address", "10"}));
    ASSERT_EQ(multi.exitCode, 0) << multi.errors;
    EXPECT_EQ(ids(multi.lines), (std::vector<std::string>{"45678901", "45678901"}));

    const auto byId = cli(serial({"read", "--id", "34567890"}));
    ASSERT_EQ(byId.exitCode, 0) << byId.errors;
    EXPECT_EQ(ids(byId.lines), std::vector<std::string>{"34567890"});
    // The selected meter is deselected before the port is closed.
    EXPECT_NE(byId.errors.find("Sent: 10 40 FD 3D 16 \n"), std::string::npos) << byId.errors;

    const auto send = cli(serial({"send", "--hex", "10 7B 01 7C 16"}));
    ASSERT_EQ(send.exitCode, 0) << send.errors;
    ASSERT_EQ(send.lines.size(), 1u);
    // The answer is the RSP_UD the scan decoded for address 1.
    const std::string respond = json_lite::parse(scan.lines[0])["log"].items.at(0).str();
    EXPECT_EQ(json_lite::parse(send.lines[0])["answer"].str(), respond.substr(9));
}

TEST_F(CliThroughSim, ASearchOverARealSerialPortFindsEveryDemoMeter) {
    startSerialSim();
    // Least significant digit first, without repeats: the demo network's shortest search.
    const auto r = cli(serial({"--retry", "0", "search", "--lsb"}));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto found = ids(r.lines);
    // The fourteen wired meters and the three radio meters the demo's Tovik answers for.
    EXPECT_EQ(found.size(), 17u);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), 17u);
    EXPECT_NE(r.errors.find("Secondary search thread terminated normally.\n"), std::string::npos);
}

TEST_F(CliThroughSim, AccessIsRefusedWithExit3BeforeTheBusIsTouched) {
    startSerialSim();
    const std::string wrongLogin = "tovikset-cli: access refused: wrong username or password\n";
    const std::string missing = (folder.path() / "no-users.dat").string();
    struct Case {
        const char* what;
        Args account;
        std::string input;
        std::string errors;
    };
    const Case cases[] = {
        {"wrong password", {"--accounts", accountsFile, "--user", "tech"}, "wire-2024\n", wrongLogin},
        {"unknown user", {"--accounts", accountsFile, "--user", "nobody"}, kPassword + "\n", wrongLogin},
        {"a name differing in case",
         {"--accounts", accountsFile, "--user", "Tech"},
         kPassword + "\n",
         wrongLogin},
        {"no password at all", {"--accounts", accountsFile, "--user", "tech"}, "", wrongLogin},
        {"missing accounts file",
         {"--accounts", missing, "--user", "tech"},
         kPassword + "\n",
         "tovikset-cli: access refused: missing account file " + missing + "\n"},
        {"empty accounts file",
         {"--accounts", folder.write("empty.dat", ""), "--user", "tech"},
         kPassword + "\n",
         "tovikset-cli: access refused: the account file holds no valid accounts\n"},
        {"no device permission",
         {"--accounts", accountsFile, "--user", "viewer"},
         "look\n",
         "tovikset-cli: access refused: the account viewer has no permission for M-Bus devices\n"},
        {"no --user",
         {"--accounts", accountsFile},
         kPassword + "\n",
         "tovikset-cli: access refused: a real link needs an account: --user NAME (the password on "
         "standard input)\n"},
    };
    for (const Case& c : cases) {
        Args args = c.account;
        for (const auto& a : serial({"scan", "--from", "1", "--to", "2"})) args.push_back(a);
        const auto r = clitest::run(clitest::kCli, args, c.input);
        EXPECT_EQ(r.exitCode, 3) << c.what;
        EXPECT_TRUE(r.lines.empty()) << c.what;
        // Nothing else: the port was not opened.
        EXPECT_EQ(r.errors, c.errors) << c.what;
    }
    // The simulator's port is free and the account that may use it does.
    const auto r = cli(serial({"scan", "--from", "1", "--to", "2"}));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(ids(r.lines), (std::vector<std::string>{"12345678", "23456789"}));
}

// On a terminal the password is asked for with the echo off, and a Ctrl+C at the prompt leaves
// the terminal echoing again.
TEST_F(CliThroughSim, OnATerminalThePasswordIsAskedForWithoutEcho) {
    const std::string absent = (folder.path() / "no-such-port").string();
    for (const bool interrupt : {false, true}) {
        int terminal = -1;
        const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const Args args = withAccount({"--port", absent, "scan"});
            std::vector<char*> argv{const_cast<char*>(clitest::kCli.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(clitest::kCli.c_str(), argv.data());
            ::_exit(127);
        }
        // Everything the terminal shows until the program ends, or until `until` has been shown.
        std::string shown;
        const auto readUntil = [&](const std::string& until) {
            const auto end = clitest::Clock::now() + 20s;
            while (clitest::Clock::now() < end && (until.empty() || shown.find(until) == std::string::npos)) {
                pollfd p{terminal, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                char buf[512];
                const auto n = ::read(terminal, buf, sizeof buf);
                if (n <= 0) break;
                shown.append(buf, static_cast<std::size_t>(n));
            }
        };
        readUntil("Password: ");
        ASSERT_NE(shown.find("Password: "), std::string::npos) << shown;
        termios t{};
        ASSERT_EQ(::tcgetattr(terminal, &t), 0);
        EXPECT_FALSE(t.c_lflag & ECHO);
        int status = 0;
        if (interrupt) {
            ASSERT_EQ(::write(terminal, "\x03", 1), 1);
            ::waitpid(pid, &status, 0);
            // Ended by the Ctrl+C, whatever the status says (a sanitizer's runtime may report
            // the signal as an exit status of its own).
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
            ASSERT_EQ(::tcgetattr(terminal, &t), 0);
            EXPECT_TRUE(t.c_lflag & ECHO);
        } else {
            const std::string typed = kPassword + "\n";
            ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
            readUntil("");
            ::waitpid(pid, &status, 0);
            // The account was accepted: the program went on to the port, which is not there.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << shown;
            EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
            EXPECT_NE(shown.find("tovikset-cli: the link could not be opened"), std::string::npos) << shown;
        }
        ::close(terminal);
    }
}

TEST_F(CliThroughSim, ALinkThatCannotBeOpenedExitsWith1AndItsLine) {
    const std::string absent = (folder.path() / "no-such-port").string();
    const auto r = cli({"--port", absent, "scan"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.empty());
    const std::string line = "The selected serial port (" + absent + ") is in use by another program!";
    EXPECT_EQ(r.errors, line + "\ntovikset-cli: the link could not be opened: " + line + "\n");
}

TEST_F(CliThroughSim, WithoutIniTheSettingsFileBesideTheProgramIsRead) {
    // A copy of the program in a folder of its own, with the window program's settings file there.
    const auto program = folder.path() / "tovikset-cli";
    std::filesystem::copy_file(clitest::kCli, program);
    const std::string absent = (folder.path() / "port-of-the-settings-file").string();
    folder.write("tovikset.ini", "[Com port]\nName=" + absent + "\n");
    // Its accounts file is files/users.dat beside it too.
    std::filesystem::create_directory(folder.path() / "files");
    std::filesystem::copy_file(accountsFile, folder.path() / "files" / "users.dat");
    const auto r = clitest::run(program.string(), {"--user", "tech", "scan"}, kPassword + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("The selected serial port (" + absent + ")"), std::string::npos) << r.errors;
}

TEST_F(CliThroughSim, CtrlCStopsAScanOrASearchAndKeepsWhatWasFound) {
    startSerialSim();
    // Without Fast replies every address takes the whole second: the stop comes mid-scan.
    {
        clitest::Process cli(clitest::kCli, withAccount(serial({"--timeout", "1000", "scan"}, false)),
                             kPassword + "\n");
        const auto first = cli.line();
        ASSERT_TRUE(first);
        cli.interrupt();
        std::vector<std::string> lines{*first};
        for (const auto& l : cli.remainingLines()) lines.push_back(l);
        EXPECT_EQ(cli.exitStatus(), 130);
        EXPECT_EQ(ids(lines).front(), "12345678");
        const std::string errors = cli.errorText();
        const std::string found = std::to_string(lines.size()) + (lines.size() == 1 ? " meter" : " meters");
        EXPECT_NE(errors.find("tovikset-cli: stopped; " + found + " found\n"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Reading device 20\n"), std::string::npos) << errors;
    }
    {
        clitest::Process cli(clitest::kCli, withAccount(serial({"search"})), kPassword + "\n");
        const auto first = cli.line();
        ASSERT_TRUE(first);
        cli.interrupt();
        cli.remainingLines();
        EXPECT_EQ(cli.exitStatus(), 130);
        const std::string errors = cli.errorText();
        // The search ends as by "Stop secondary": its finish runs and the link is closed.
        EXPECT_NE(errors.find("Secondary search thread terminated normally.\ntovikset-cli: stopped; "),
                  std::string::npos)
            << errors;
    }
}

TEST_F(CliThroughSim, TheTcpLinksComeFromTheSettingsFile) {
    // A reply delayed by a loaded machine must not cost a meter: a second try and a long wait
    // (Fast replies end it as soon as a reply is whole).
    auto settings = [](const std::string& link, const std::string& more) {
        return "[Misc]\nRetry=1\nFastReply=1\n" + link + "=1\n[Mbus]\nTimeout=2000\n" + more;
    };
    {
        simtest::SimProcess xport(Args{"--quiet", "--xport", "0"});
        ASSERT_FALSE(xport.firstLine().empty());
        const std::string address = xport.line();  // "xport 127.0.0.1:PORT"
        ASSERT_EQ(address.rfind("xport 127.0.0.1:", 0), 0u) << address;
        const std::string ini = folder.write(
            "xport.ini", settings("UseNODRA", "[NODRA]\nIP=127.0.0.1\nPort=" + address.substr(16) + "\n"));
        const auto r = cli({"--ini", ini, "scan", "--from", "1", "--to", "6"});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(ids(r.lines), kFirstSix);
    }
    {
        const int port = freePort();
        ASSERT_GT(port, 0);
        simtest::SimProcess gateway(Args{"--quiet", "--gateway-dial", "127.0.0.1:" + std::to_string(port)});
        ASSERT_FALSE(gateway.firstLine().empty());
        const std::string ini =
            folder.write("gateway.ini", settings("UseEthernet", "[Ethernet]\nPort=" + std::to_string(port) +
                                                                    "\nListenAddress=127.0.0.1\n"));
        // The gateway calls again every second until the listener is there.
        const auto r = cli({"--ini", ini, "--gateway-wait", "20", "scan", "--from", "1", "--to", "6"});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(ids(r.lines), kFirstSix);
    }
}

}  // namespace
