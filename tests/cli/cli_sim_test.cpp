// tovikset-cli --sim: the commands on the virtual world's demonstration network, run as a user
// runs the program; what it prints, where the event log goes, which settings win, its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cli/cli_process.h"
#include "mbus/json_lite.h"
#include "sim/devices/demo_network.h"
#include "tools/cli/cli_options.h"

namespace {

using clitest::runCli;
using json_lite::Value;
using Args = std::vector<std::string>;

class CliSim : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(clitest::kCli)) GTEST_SKIP() << "build the target tovikset-cli first";
    }
    static Value json(const std::string& line) { return json_lite::parse(line); }
    static std::vector<std::string> ids(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(json(l)["row"]["ID"].str());
        return out;
    }
    static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
    clitest::TempFolder folder;
};

// Every meter's line is byte for byte what tovikset-decode prints for the telegram it answered.
TEST_F(CliSim, AScanPrintsEachMeterAsTheDecodeToolPrintsItsTelegram) {
    const auto r = runCli({"--sim", "--baud", "2400", "scan", "--to", "12"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // Address 0 holds two factory-fresh meters whose replies collide: no line for it.
    EXPECT_EQ(ids(r.lines), (std::vector<std::string>{"12345678", "23456789", "12345690", "23456780",
                                                      "34567890", "35000001", "50000001", "50000002",
                                                      "50010000", "45678901", "61234567", "78901234"}));
    std::string telegrams;
    for (const auto& line : r.lines) {
        const Value v = json(line);
        EXPECT_TRUE(v["ok"].boolean);
        ASSERT_EQ(v["log"].items.size(), 1u) << line;
        const std::string& respond = v["log"].items[0].str();
        ASSERT_EQ(respond.rfind("Respond: ", 0), 0u);
        telegrams += respond.substr(9) + "\n";
    }
    const auto decoded = clitest::run(clitest::kDecode, {}, telegrams);
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.lines, r.lines);
    // The event log went to standard error, the serial port's line first.
    EXPECT_EQ(firstLine(r.errors), "COM1 - 2400,8,Even");
    EXPECT_NE(r.errors.find("Reading device 12\n"), std::string::npos);
}

TEST_F(CliSim, ASearchPrintsEveryDemoMeterOnceInEitherOrder) {
    std::set<std::string> demo;
    for (const auto& m : sim::demoMeters()) demo.insert(m.id);
    for (const Args& order : {Args{}, Args{"--lsb"}}) {
        Args args{"--sim", "--baud", "9600", "search"};
        args.insert(args.end(), order.begin(), order.end());
        const auto r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        const auto found = ids(r.lines);
        // Lower levels read a meter once per repeat; it is printed the first time only.
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), demo) << order.size();
        EXPECT_EQ(found.size(), demo.size()) << order.size();
        EXPECT_NE(r.errors.find("Secondary search thread terminated normally.\n"), std::string::npos);
    }
}

TEST_F(CliSim, ReadsOneMeterByAddressOrById) {
    // A meter announcing more records is asked again in multi-telegram mode: one line per telegram.
    const auto multi = runCli({"--sim", "--baud", "2400", "read", "--address", "10", "--multi"});
    ASSERT_EQ(multi.exitCode, 0) << multi.errors;
    ASSERT_EQ(multi.lines.size(), 2u);
    EXPECT_TRUE(json(multi.lines[0])["moreRecords"].boolean);
    EXPECT_FALSE(json(multi.lines[1])["moreRecords"].boolean);
    EXPECT_EQ(ids(multi.lines), (std::vector<std::string>{"45678901", "45678901"}));

    const auto byId = runCli({"--sim", "--baud", "2400", "read", "--id", "23456789"});
    ASSERT_EQ(byId.exitCode, 0) << byId.errors;
    ASSERT_EQ(ids(byId.lines), std::vector<std::string>{"23456789"});
    EXPECT_EQ(json(byId.lines[0])["row"]["Addr."].str(), "2");
    EXPECT_FALSE(json(byId.lines[0]).has("report"));

    const auto full = runCli({"--sim", "--baud", "2400", "read", "--address", "1", "--full"});
    ASSERT_EQ(full.lines.size(), 1u) << full.errors;
    const Value read = json(full.lines[0]);
    const Value& report = read["report"];
    ASSERT_GE(report.items.size(), 3u);
    EXPECT_EQ(report.items[0]["description"].str(), "ID:12345678");
    EXPECT_EQ(report.items[1]["value"].str(), "123.456");

    // No meter there: the operation ran, so the status is 0, with nothing printed.
    const auto absent = runCli({"--sim", "--baud", "2400", "read", "--address", "77"});
    EXPECT_EQ(absent.exitCode, 0);
    EXPECT_TRUE(absent.lines.empty());
    EXPECT_NE(absent.errors.find("No response from address 77\n"), std::string::npos);
}

TEST_F(CliSim, SendPrintsTheAnswer) {
    const auto r = runCli({"--sim", "--baud", "2400", "send", "--hex", "10 7B 01 7C 16"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(json(r.lines[0])["answer"].str(),
              "68 1B 1B 68 08 01 72 78 56 34 12 2D 4D 01 07 11 00 00 00 0C 13 56 34 12 00 04 6D 1E 0A 54 3C "
              "06 16 ");
    const auto silent = runCli({"--sim", "--baud", "2400", "send", "--hex", "10 7B 63 DE 16"});
    ASSERT_EQ(silent.lines.size(), 1u);
    EXPECT_EQ(json(silent.lines[0])["answer"].str(), "");
}

TEST_F(CliSim, SettingsFileGivesWhatTheOptionsDoNot) {
    const std::string ini = folder.write("tovikset.ini",
                                         "[Com port]\r\nName=COM7\r\nSpeed=9600\r\nParity=Odd\r\n"
                                         "[Misc]\r\nExportSeparator=;\r\nDecSeparator=,\r\n");
    const auto r = runCli(
        {"--sim", "--ini", ini, "--baud", "2400", "--format", "csv", "scan", "--from", "1", "--to", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(firstLine(r.errors), "COM7 - 2400,8,Odd");
    // The meter table's export line: every cell followed by the separator, the value with the
    // file's decimal separator, CR LF at the end (the table's time and date between).
    ASSERT_EQ(r.lines.size(), 1u);
    const std::string& line = r.lines[0];
    EXPECT_EQ(line.rfind("12345678;1;;SIM;123,456;m3;Water;", 0), 0u) << line;
    const std::string end = ";00;;Unknown;\r";
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 12);
}

TEST_F(CliSim, EventLogGoesToStandardErrorToAFileOrNowhere) {
    const auto quiet = runCli({"--sim", "--baud", "2400", "--quiet", "scan", "--from", "1", "--to", "1"});
    EXPECT_EQ(quiet.lines.size(), 1u);
    EXPECT_EQ(quiet.errors, "");

    const std::string log = (folder.path() / "bus.log").string();
    for (int run = 0; run < 2; ++run) {
        const auto r = runCli({"--sim", "--baud", "2400", "--log", log, "scan", "--from", "1", "--to", "1"});
        EXPECT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.errors, "");  // standard error is no terminal: no progress line either
    }
    const std::string text = clitest::readFile(log);
    EXPECT_EQ(text.rfind("COM1 - 2400,8,Even\n", 0), 0u) << text;
    // A second run adds to the file.
    EXPECT_NE(text.find("COM1 - 2400,8,Even\n", 1), std::string::npos) << text;
}

TEST_F(CliSim, BadCommandLinesExitWith2AndAUsageLine) {
    const std::string missing = (folder.path() / "absent.ini").string();
    const std::string noFolder = (folder.path() / "no" / "such.log").string();
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--sim", "scan", "--baud", "1200"}, "--baud '1200': needs 300, 2400, 4800, 9600 or 19200"},
        {{"--sim", "scan", "--bogus"}, "unknown option '--bogus'"},
        {{"--sim"}, "no command: scan, search, read, send or history"},
        {{"--sim", "--ini", missing, "scan"}, "--ini cannot read " + missing + ": No such file or directory"},
        {{"--sim", "--log", noFolder, "scan"},
         "--log cannot open " + noFolder + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.lines.empty()) << c.message;
        EXPECT_EQ(r.errors, "tovikset-cli: " + c.message + "\n" + std::string(cli::kUsageLine) + "\n");
    }
    const auto help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines[0].rfind("usage: tovikset-cli", 0), 0u);
    const auto version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.lines, (std::vector<std::string>{"tovikset-cli " TOVIKSET_VERSION}));
}

}  // namespace
