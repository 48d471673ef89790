// scripts/ini_set.sh, which run.sh uses to point settings it wrote at another simulated link: the
// keys it is given change, every other line stays, and the program reads the result as meant.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ini_file.h"

namespace {

namespace fs = std::filesystem;

class IniSetScript : public ::testing::Test {
protected:
    // Gives each test its own new directory, so that tests running at the same time don't share an
    // ini file.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ini_set_XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer,
        // and pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "tovikset.ini";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Binary mode keeps \r\n as written. The temporary stream closes at the end of the statement,
    // so the text is on disk before the script starts.
    void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The edits as the script's words, each one quoted for the shell.
    int run(const std::string& edits) const {
        const std::string script = fs::path(TOVIKSET_SOURCE_DIR) / "scripts" / "ini_set.sh";
        // The whole shell program stands in single quotes, so edits may group words with double
        // quotes but must not contain a single quote. The script is sourced first because ini_set
        // is called as a shell function of it.
        const std::string command = "sh -c '. \"" + script + "\" && ini_set \"" + file_.string() + "\" " + edits + "'";
        const int status = std::system(command.c_str());
        // A shell ended by a signal has no exit code and gives -1, which fails a check for 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(IniSetScript, ChangesOnlyTheKeysGivenAndKeepsEveryOtherLine) {
    write("[Com port]\r\nName=/dev/ttyS0\r\nSpeed=2400\r\n; a comment\r\n\r\n[mbus]\r\nSearchFrom=0\r\n"
          "searchto=20\r\nFastReplies=1\r\n[Misc]\r\nLanguage=1\r\nuseethernet=1\r\n");
    // The words go in threes: section, key, value. UseEthernet replaces the line spelled
    // useethernet and brings its own spelling, UseNODRA is added at the end of the existing Misc
    // section, and NODRA is a new section at the end of the file.
    ASSERT_EQ(run("\"Com port\" Name /dev/pts/7 Misc UseEthernet 0 Misc UseNODRA 1 NODRA Port 10001"), 0);

    EXPECT_EQ(read(),
              "[Com port]\r\nName=/dev/pts/7\r\nSpeed=2400\r\n; a comment\r\n\r\n[mbus]\r\nSearchFrom=0\r\n"
              "searchto=20\r\nFastReplies=1\r\n[Misc]\r\nLanguage=1\r\nUseEthernet=0\r\nUseNODRA=1\r\n"
              "[NODRA]\r\nPort=10001\r\n");
    const app::IniFile ini(file_.string());
    EXPECT_EQ(ini.readString("Com port", "Name", ""), "/dev/pts/7");
    EXPECT_EQ(ini.readInt("Mbus", "SearchTo", 0), 20);
    EXPECT_EQ(ini.readInt("Misc", "Language", 0), 1);
    EXPECT_EQ(ini.readInt("Misc", "UseEthernet", 1), 0);
    EXPECT_EQ(ini.readInt("NODRA", "Port", 0), 10001);
}

TEST_F(IniSetScript, AFileWithoutLineEndsOrSectionsIsCompleted) {
    // The last line has no line end, so the script must supply one before it can append a section;
    // the bare \n also becomes \r\n.
    write("[Tovik]\nPrimary=30");
    ASSERT_EQ(run("Tovik Primary 31 Ethernet ListenAddress 127.0.0.1"), 0);
    EXPECT_EQ(read(), "[Tovik]\r\nPrimary=31\r\n[Ethernet]\r\nListenAddress=127.0.0.1\r\n");
}

TEST_F(IniSetScript, AnOddNumberOfWordsChangesNothing) {
    write("[Tovik]\r\nPrimary=30\r\n");
    // Two words don't make a full section, key and value, so the call must fail before it writes.
    EXPECT_NE(run("Tovik Primary"), 0);
    EXPECT_EQ(read(), "[Tovik]\r\nPrimary=30\r\n");
}

}  // namespace
