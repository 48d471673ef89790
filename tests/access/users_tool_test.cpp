// tovikset-users as a script uses it: the password comes through a pipe.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "access/accounts_file.h"
#include "access/short_date.h"

namespace accounts {
namespace {

namespace fs = std::filesystem;

// exitCode is -1 when the shell could not be started or did not exit normally; the tests expect 0,
// 1 or 2, so -1 matches none of them.
struct ToolRun {
    int exitCode;
    std::string out;
};

class UsersTool : public ::testing::Test {
protected:
    // Gives each test its own directory. mkdtemp replaces the X characters in the string itself,
    // so pattern holds the real path afterwards. A skip returns early with dir_ still empty, and
    // TearDown() runs even then, which is why it checks for that.
    void SetUp() override {
        tool_ = fs::path(TOVIKSET_BINARY_DIR) / "tools" / "tovikset-users";
        if (!fs::exists(tool_)) GTEST_SKIP() << "tovikset-users is not built";
        std::string pattern = (fs::temp_directory_path() / "users_tool_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // Runs the tool with stdin from `input`; returns its exit code and standard output.
    ToolRun run(const std::string& input, const std::string& args) {
        // The input is printf's format inside single quotes, so it must hold no quote and no stray
        // percent sign; a backslash and n written there become a real line end. A pipeline's
        // status is that of its last command, here the tool.
        const std::string command =
            "printf '" + input + "' | LC_ALL=C '" + tool_.string() + "' " + args + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {-1, {}};
        std::string out;
        std::array<char, 256> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            out.append(buffer.data(), n);
        const int status = pclose(pipe);
        // The exit status has a meaning only if the process ended normally, so that is asked
        // first.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }

    fs::path tool_;
    fs::path dir_;
};

TEST_F(UsersTool, CreatesTheFirstAccountFromAPipedPassword) {
    // The "files" directory does not exist yet; the first add has to create it along with the
    // file.
    const std::string file = (dir_ / "files" / "users.dat").string();
    EXPECT_EQ(run("s3cret\\n", "add " + file + " boss Administrator --device --display").exitCode, 0);
    EXPECT_EQ(run("op\\r\\n", "add " + file + " op Operator").exitCode, 0) << "a CR LF line end";

    const auto all = AccountsFile(file).read();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(findLogins(all, "boss", "s3cret").size(), 1u);
    // The password is "op" without the carriage return, so both line end characters were stripped
    // before hashing.
    EXPECT_EQ(findLogins(all, "op", "op").size(), 1u);
    EXPECT_EQ(fs::file_size(file), 2 * kRecordSize);

    const ToolRun list = run("", "list " + file);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("boss\tAdministrator\t"), std::string::npos) << list.out;
    // The columns are device, communication and display, so the two options given above read Yes,
    // No, Yes.
    EXPECT_NE(list.out.find("\tYes\tNo\tYes\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("s3cret"), std::string::npos);
    // The text form of an Argon2 hash names its algorithm, so the absence of that word shows that
    // no hash was listed.
    EXPECT_EQ(list.out.find("argon2"), std::string::npos);
}

// The tool dates an account as the program does: the system's short date.
TEST_F(UsersTool, WritesTheRegistrationDateAsTheUsersDialogDoes) {
    auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // std::tm counts years from 1900 and months from 0, so December 2025 is stored as 125 and
        // 11.
        return systemShortDate({.year = local.tm_year + 1900, .month = local.tm_mon + 1, .day = local.tm_mday});
    };
    const std::string file = (dir_ / "files" / "users.dat").string();
    // The date is taken before and after the run, and either may match, so a run across midnight
    // does not fail.
    const std::string before = today();
    ASSERT_EQ(run("pw\\n", "add " + file + " clerk Operator").exitCode, 0);
    const std::string after = today();
    const auto all = AccountsFile(file).read();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].registered == before || all[0].registered == after) << all[0].registered;
}

TEST_F(UsersTool, RefusesBadInputWithoutTouchingTheFile) {
    const std::string file = (dir_ / "users.dat").string();
    struct Case {
        const char* input;
        std::string args;
        int exitCode;
    };
    // Exit code 2 stands for arguments the tool does not accept, 1 for a bad password on standard
    // input or a missing file. "abcdefghijk" has 11 characters, one more than a password or a user
    // name may have. The inner printf calls run in the shell and produce the real control bytes.
    const Case cases[] = {
        {"abcdefghijk\\n", "add " + file + " boss Administrator", 1},
        {"", "add " + file + " boss Administrator", 1},
        {"pw\\n", "add " + file + " boss", 2},
        {"pw\\n", "add " + file + " abcdefghijk Administrator", 2},
        {"pw\\n", "add " + file + " boss Administrator --all", 2},
        {"pw\\n", "add " + file + " 'ev\tl' Administrator", 2},
        {"pw\\n", "add " + file + " boss \"$(printf 'Admin\\033[2J')\"", 2},
        {"pw\\n", "add " + file + " \"$(printf 'ev\\302\\233il')\" Administrator", 2},  // C1: CSI
        {"", "list " + file, 1},
        {"", "remove " + file, 2},
        {"", "", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.input, c.args).exitCode, c.exitCode) << c.args;
        // Checked after each case, so a file left behind by a refused call is blamed on the right
        // arguments.
        EXPECT_FALSE(fs::exists(file)) << c.args;
    }
}

TEST_F(UsersTool, ListEscapesControlCharactersAnOldFileHolds) {
    const fs::path file = dir_ / "users.dat";
    {
        // The records are encoded and written here directly, because the tool's own add refuses
        // such names.
        const Record r = encodeRecord({"ev\til", hashPassword("pw"), "Adm\x1b[2J", "1\\2", true});
        // The name holds U+009B as its two UTF-8 bytes, the level as a lone byte 9B. That literal
        // is split because the 1 after it would otherwise be read as another hex digit.
        const Record c1 = encodeRecord({"c1\xC2\x9Bx", hashPassword("pw"), "Op\x9B" "1m", "", false});
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(r.data(), 1, r.size(), f);
        std::fwrite(c1.data(), 1, c1.size(), f);
        std::fclose(f);
    }
    const ToolRun list = run("", "list " + file.string());
    EXPECT_EQ(list.exitCode, 0);
    // Control bytes appear as \x and two hex digits, and a backslash is doubled, so stored text
    // that looks like an escape cannot be mistaken for one.
    EXPECT_NE(list.out.find("\nev\\x09il\tAdm\\x1B[2J\t1\\\\2\tYes\tNo\tNo\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\nc1\\xC2\\x9Bx\tOp\\x9B" "1m\t"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(list.out.find('\x9b'), std::string::npos);
}

// A text file, also one reached through a symbolic link, is refused by name and left byte for
// byte: neither cut to whole records nor given one more.
TEST_F(UsersTool, AFileOfAnotherKindIsRefusedAndLeftAsItIs) {
    const fs::path notes = dir_ / "notes.txt";
    const fs::path link = dir_ / "users.dat";
    std::string text;
    // The 30 lines make 1070 bytes: five records take 920 and 150 are left over, so the size alone
    // shows that this is no accounts file.
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + " of an administrator's notes\n";
    {
        std::FILE* f = std::fopen(notes.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    fs::create_symlink(notes, link);
    const auto contents = [&] {
        std::string bytes;
        std::FILE* f = std::fopen(notes.c_str(), "rb");
        std::array<char, 512> buffer;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) bytes.append(buffer.data(), n);
        std::fclose(f);
        return bytes;
    };
    for (const fs::path& file : {notes, link}) {
        for (const std::string& args : {"add " + file.string() + " boss Administrator", "list " + file.string()}) {
            // run() throws standard error away, but the message is expected there, so this command
            // merges it into the output.
            const std::string command = "printf 'pw\\n' | LC_ALL=C '" + tool_.string() + "' " + args + " 2>&1";
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string out;
            std::array<char, 256> buffer;
            while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
            const int status = pclose(pipe);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
            EXPECT_NE(out.find("tovikset-users: " + file.string() + " is not an accounts file (its " +
                               std::to_string(text.size()) + " bytes are no whole number of 184-byte records)"),
                      std::string::npos)
                << out;
            // contents() reads the notes file itself, so a write through the link would be noticed
            // too.
            EXPECT_EQ(contents(), text) << args;
        }
    }
    // The link must still be a link: replacing it with a regular file would leave the notes intact
    // and pass the checks above.
    EXPECT_TRUE(fs::is_symlink(link));
}

// Tools started at once onto a missing file: every one creates it, none truncates, none loses
// another's account.
TEST_F(UsersTool, ParallelAddsOntoAMissingFileLoseNothing) {
    // The directory is missing as well, so the ten processes compete to create both it and the
    // file.
    const fs::path file = dir_ / "files" / "users.dat";
    std::string command;
    for (int i = 0; i < 10; ++i)
        command += "printf 'pw\\n' | '" + tool_.string() + "' add '" + file.string() + "' u" + std::to_string(i) +
                   " Administrator >/dev/null 2>&1 & ";
    // A plain wait returns 0 whatever the background jobs returned. The check below proves only
    // that the shell ran; lost accounts show in the list of names.
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> names;
    for (const Account& a : AccountsFile(file).read()) names.push_back(a.user);
    // The order of the records depends on which process wrote first, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9"}));
    // The file holds password hashes, so both it and its new directory must be open to the owner
    // alone.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace accounts
