// tovikset-cli's readings history: --db keeps every reading a command makes, several programs
// writing one database at once lose none, and history prints a meter's readings as JSON lines.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "cli/cli_process.h"
#include "mbus/json_lite.h"
#include "tools/cli/cli_options.h"

namespace {

using clitest::runCli;
using json_lite::Value;
using Args = std::vector<std::string>;

class CliHistory : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(clitest::kCli)) GTEST_SKIP() << "build the target tovikset-cli first";
        db = (folder.path() / "readings.sqlite").string();
    }
    std::vector<Value> history(const std::string& id, const Args& more = {}) {
        Args args{"--db", db, "history", "--id", id};
        args.insert(args.end(), more.begin(), more.end());
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        std::vector<Value> out;
        for (const auto& line : r.lines) out.push_back(json_lite::parse(line));
        return out;
    }
    clitest::TempFolder folder;
    std::string db;
};

// Each meter the scan printed has its reading in the database, with the same Value; a second
// scan adds a second one after it.
TEST_F(CliHistory, AScanWithDbThenHistory) {
    const auto scan = runCli({"--sim", "--quiet", "--db", db, "scan", "--to", "12"});
    ASSERT_EQ(scan.exitCode, 0) << scan.errors;
    ASSERT_EQ(scan.lines.size(), 12u);
    EXPECT_EQ(scan.errors, "");
    std::map<std::string, Value> printed;
    for (const auto& line : scan.lines) {
        const Value v = json_lite::parse(line);
        printed[v["row"]["ID"].str()] = v;
    }
    for (const auto& [id, meter] : printed) {
        const auto readings = history(id);
        ASSERT_EQ(readings.size(), 1u) << id;
        const Value& r = readings[0];
        EXPECT_EQ(r["id"].str(), id);
        EXPECT_EQ(r["manufacturer"].str(), meter["row"]["Mfr."].str());
        EXPECT_EQ(r["medium"].str(), meter["row"]["Medium"].str());
        EXPECT_EQ(r["value"].str(), meter["row"]["Value"].str());
        EXPECT_EQ(r["unit"].str(), meter["row"]["Unit"].str());
        EXPECT_EQ(r["status"].str(), meter["row"]["Status"].str());
        EXPECT_EQ(std::to_string(r["address"].integer()), meter["row"]["Addr."].str());
        EXPECT_EQ(r["link"].str(), "COM1");
        // The virtual world's clock, in UTC with milliseconds.
        EXPECT_EQ(r["time"].str(), "2026-12-20T10:30:15.000Z");
        ASSERT_EQ(r["records"].items.size(), meter["records"].items.size()) << id;
        for (std::size_t i = 0; i < r["records"].items.size(); ++i)
            EXPECT_EQ(r["records"].items[i]["text"].str(), meter["records"].items[i]["value"].str()) << id;
    }
    const std::vector<Value> firstMeter = history("12345678");
    ASSERT_FALSE(firstMeter.empty());
    const Value& first = firstMeter[0];
    EXPECT_EQ(first["number"].number, 123.456);
    EXPECT_EQ(first["records"].items[0]["unit"].str(), "m3");
    EXPECT_TRUE(first["records"].items[1]["number"].isNull());  // the date

    const auto again = runCli({"--sim", "--quiet", "--db", db, "read", "--address", "10", "--multi"});
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    const auto both = history("45678901");
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(both[0]["value"].str(), "98765.000");             // the scan's, first
    EXPECT_EQ(both[2]["records"].items[0]["unit"].str(), "W");  // the read's second telegram

    // Times from a given one on; a meter without readings prints nothing and is no failure.
    EXPECT_EQ(history("45678901", {"--since", "2026-12-20T10:30:15Z"}).size(), 3u);
    EXPECT_EQ(history("45678901", {"--since", "2026-12-20T10:31"}).size(), 0u);
    EXPECT_EQ(history("99999999").size(), 0u);
}

// Several command lines on one database at the same moment: every reading of each is kept.
TEST_F(CliHistory, SimultaneousRunsOnOneDatabaseLoseNothing) {
    constexpr int kRuns = 4;
    std::vector<std::unique_ptr<clitest::Process>> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(std::make_unique<clitest::Process>(
            clitest::kCli, Args{"--sim", "--quiet", "--db", db, "scan", "--to", "12"}));
    std::vector<std::string> ids;
    for (auto& p : runs) {
        const auto lines = p->remainingLines();
        EXPECT_EQ(p->exitStatus(), 0) << p->errorText();
        EXPECT_EQ(p->errorText(), "");
        EXPECT_EQ(lines.size(), 12u);
        if (ids.empty())
            for (const auto& l : lines) ids.push_back(json_lite::parse(l)["row"]["ID"].str());
    }
    ASSERT_EQ(ids.size(), 12u);
    for (const auto& id : ids) EXPECT_EQ(history(id).size(), static_cast<std::size_t>(kRuns)) << id;
}

TEST_F(CliHistory, RefusedCommandLinesNameWhatIsWrong) {
    const std::string missing = (folder.path() / "absent.sqlite").string();
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--db", db, "history", "--id", "12345678", "--since", "2026-12-20 10:30"},
         "--since '2026-12-20 10:30': needs YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC"},
        {{"--db", db, "history", "--id", "12345678", "--since", "20.12.2026"},
         "--since '20.12.2026': needs YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC"},
        {{"--db", db, "history", "--id", "12345678", "--since", "2026-02-30"},
         "--since '2026-02-30': needs YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC"},
        {{"--db", missing, "history", "--id", "12345678"},
         "--db cannot read " + missing + ": No such file or directory"},
    };
    // A database to read, so that only the command line is at fault.
    ASSERT_EQ(runCli({"--sim", "--quiet", "--db", db, "scan", "--from", "1", "--to", "1"}).exitCode, 0);
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.lines.empty()) << c.message;
        EXPECT_EQ(r.errors, "tovikset-cli: " + c.message + "\n" + std::string(cli::kUsageLine) + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
