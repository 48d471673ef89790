// tovikset-decode run as a user runs it: hex lines in, one JSON object per telegram out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mbus/json_lite.h"

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 when the tool couldn't be started or was ended by a signal, so it can't
// be mistaken for a real exit code.
struct ToolRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

class DecodeTool : public ::testing::Test {
protected:
    // Each test gets its own folder. When the tool isn't built the test is skipped before the
    // folder is made, and the empty dir_ tells TearDown that there is nothing to remove.
    void SetUp() override {
        tool_ = fs::path(TOVIKSET_BINARY_DIR) / "tools" / "tovikset-decode";
        if (!fs::exists(tool_)) GTEST_SKIP() << "tovikset-decode is not built";
        std::string pattern = (fs::temp_directory_path() / "decode_tool_XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the tool starts. Binary mode keeps CR LF as written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs the tool with `args` (already quoted) and standard input from `input`.
    ToolRun run(const std::string& args, const std::string& input = "") {
        // Standard input always comes from a file, empty by default, so the tool meets the end of
        // input at once instead of waiting on a terminal.
        const fs::path in = write("stdin.txt", input);
        const std::string command =
            "'" + tool_.string() + "' " + args + " < '" + in.string() + "' 2>/dev/null";
        ToolRun result;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return result;
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        const int status = pclose(pipe);
        // pclose gives a wait status, not the exit code, so it has to be taken apart first.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) result.lines.push_back(line);
        return result;
    }

    fs::path tool_;
    fs::path dir_;
};

// A reply with a header and no records: length 0F is 3 bytes of control, address and CI plus 12 of
// header. The maker's code 0443 packs three letters of five bits, 1, 2 and 3, which gives ABC; the
// access number 55 is 85; and the bytes from 08 on add up to 237, hence checksum 37.
constexpr const char* kNoRecords = "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 16";

TEST_F(DecodeTool, HeaderOnlyReply) {
    const ToolRun r = run("", std::string(kNoRecords) + "\n");
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    const json_lite::Value v = json_lite::parse(r.lines[0]);
    EXPECT_TRUE(v["ok"].boolean);
    const json_lite::Value& row = v["row"];
    EXPECT_EQ(row["ID"].str(), "12345678");
    EXPECT_EQ(row["Addr."].str(), "5");
    EXPECT_EQ(row["Mfr."].str(), "ABC");
    EXPECT_EQ(row["Model"].str(), "Unknown");
    EXPECT_EQ(row["Medium"].str(), "Water");
    EXPECT_EQ(row["Status"].str(), "00");
    EXPECT_EQ(row["Value"].str(), "");
    EXPECT_EQ(row["Unit"].str(), "");
    EXPECT_EQ(row["Pulse"].str(), "");
    EXPECT_EQ(v["access"].integer(), 85);
    EXPECT_FALSE(v["moreRecords"].boolean);
    EXPECT_TRUE(v["records"].items.empty());
    ASSERT_EQ(v["log"].items.size(), 1u);
    // The logged hex ends in a blank, because one follows each byte.
    EXPECT_EQ(v["log"].items[0].str(), "Respond: " + std::string(kNoRecords) + " ");
}

// Eight lines go in and five objects come out: the two comments and the empty line give nothing,
// while a telegram that can't be used still gets its object. Results can so be matched to
// telegrams by position, and bad input doesn't change the exit code.
TEST_F(DecodeTool, LinesCommentsFilesAndBadHex) {
    const fs::path file =
        write("telegrams.txt",
              "# a water meter\n"
              "\n"
              "680f0f680805727856341243040107550000003716\r\n"
              "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 38 16\n"
              "68 0F 0G\n"
              "68 0F 0\n"
              "   # indented comment\n"
              "68 15 15 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 04 13 39 30 00 00 B7 16\n");
    const ToolRun r = run("'" + file.string() + "'");
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 5u);
    std::vector<json_lite::Value> v;
    for (const auto& line : r.lines) v.push_back(json_lite::parse(line));

    EXPECT_TRUE(v[0]["ok"].boolean);  // lower case, no blanks, CR LF
    EXPECT_EQ(v[0]["row"]["ID"].str(), "12345678");

    // The same telegram with checksum 38 instead of 37. The bytes are logged first and the reason
    // second, and access is null because no header was decoded.
    EXPECT_FALSE(v[1]["ok"].boolean);
    EXPECT_EQ(v[1]["log"].items.at(1).str(), "Wrong CRC");
    EXPECT_TRUE(v[1]["access"].isNull());

    // The letter G is not a hex digit, and the other line ends in half a byte. Both fail before
    // decoding, so the log has a single entry.
    for (int i : {2, 3}) {
        EXPECT_FALSE(v[i]["ok"].boolean);
        ASSERT_EQ(v[i]["log"].items.size(), 1u);
        EXPECT_EQ(v[i]["log"].items[0].str().rfind("Bad hex telegram: ", 0), 0u) << r.lines[i];
        EXPECT_TRUE(v[i]["records"].items.empty());
    }

    // DIF 04 is a 32-bit integer and VIF 13 a volume in litres. The bytes 39 30 00 00 are 3039
    // hex, 12345 litres, shown as 12.345 m3. The record's value also fills the table row.
    ASSERT_EQ(v[4]["records"].items.size(), 1u);
    const json_lite::Value& record = v[4]["records"].items[0];
    EXPECT_EQ(record["number"].str(), "1");
    EXPECT_EQ(record["value"].str(), "12.345");
    EXPECT_EQ(record["unit"].str(), "m3");
    EXPECT_EQ(record["quantity"].str(), "");
    EXPECT_EQ(record["dif"].str(), "04 ");
    EXPECT_EQ(record["vif"].str(), "13");
    EXPECT_EQ(record["vife"].str(), "");
    EXPECT_EQ(v[4]["row"]["Value"].str(), "12.345");
    EXPECT_EQ(v[4]["row"]["Unit"].str(), "m3");
}

TEST_F(DecodeTool, FullReadAddsTheDetailedReportsRows) {
    const std::string reply = "68 15 15 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 04 13 39 30 00 00 B7 16\n";
    const ToolRun plain = run("", reply);
    ASSERT_EQ(plain.lines.size(), 1u);
    // Without the option the key is missing altogether, not present and empty.
    EXPECT_FALSE(json_lite::parse(plain.lines[0]).has("report"));

    const ToolRun full = run("--full", reply);
    ASSERT_EQ(full.exitCode, 0);
    ASSERT_EQ(full.lines.size(), 1u);
    const json_lite::Value v = json_lite::parse(full.lines[0]);
    EXPECT_TRUE(v["ok"].boolean);
    EXPECT_EQ(v["row"]["Value"].str(), "");  // a full read fills the report, not the table's value
    ASSERT_EQ(v["records"].items.size(), 1u);
    const auto& report = v["report"].items;
    // The rows are the meter's header, its one record, the time of decoding and an empty closing
    // row, so each further record would move the last two down.
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[0]["description"].str(), "ID:12345678");
    EXPECT_EQ(report[0]["quantity"].str(), "Access Counter: 85, Status: 00, Model: Unknown");
    EXPECT_EQ(report[1]["value"].str(), "12.345");
    EXPECT_EQ(report[1]["unit"].str(), "m3");
    EXPECT_EQ(report[2]["description"].str(), "Decoded at , ");  // the tool has no clock
    EXPECT_EQ(report[3]["description"].str(), "");
}

TEST_F(DecodeTool, EscapesEveryByteThatIsNotPrintableAscii) {
    // LVAR text with a quote, a backslash, a tab, a NUL and an 8-bit byte, and the manufacturer
    // field FF FF whose first letter is the byte 0x90.
    const std::string reply =
        "68 18 18 68 08 05 72 78 56 34 12 FF FF 01 07 55 00 00 00 0D FD 0E 05 22 5C 09 00 E9 7B 16";
    const ToolRun r = run("", reply + "\n");
    ASSERT_EQ(r.lines.size(), 1u);
    // The raw line is searched, because parsing would undo the escapes and hide how the tool wrote
    // them.
    EXPECT_NE(r.lines[0].find(R"("value": "\"\\\t\u0000\u00E9")"), std::string::npos) << r.lines[0];
    EXPECT_NE(r.lines[0].find(R"("Mfr.": "\u0090__")"), std::string::npos) << r.lines[0];
    const json_lite::Value v = json_lite::parse(r.lines[0]);
    EXPECT_TRUE(v["ok"].boolean);
    // The length is given since the text holds a NUL, which would end a plain literal early. It is
    // 6 for five characters because the parser turns U+00E9 into the two UTF-8 bytes C3 A9.
    EXPECT_EQ(v["records"].items.at(0)["value"].str(), std::string("\"\\\t\0\xC3\xA9", 6));
}

TEST_F(DecodeTool, MissingFileOrFolderIsAnErrorWithTheSystemsReason) {
    const std::string missing = (dir_ / "absent.txt").string();
    const std::string folder = dir_.string();
    for (const auto& [name, reason] : {std::pair{missing, "No such file or directory"}, std::pair{folder, "Is a directory"}}) {
        const ToolRun r = run("'" + name + "'");
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_TRUE(r.lines.empty()) << name;
        const fs::path errors = dir_ / "stderr.txt";
        // run() throws the error output away, so the tool is started a second time with that
        // output kept in a file.
        std::system(("'" + tool_.string() + "' '" + name + "' 2>'" + errors.string() + "' >/dev/null").c_str());
        std::ifstream in(errors);
        std::string line;
        std::getline(in, line);
        // A folder can be opened but not read, so the two cases fail at different steps and the
        // message names the step.
        EXPECT_EQ(line, "tovikset-decode: cannot " + std::string(name == folder ? "read " : "open ") + name + ": " + reason);
        fs::remove(errors);
    }
}

}  // namespace
