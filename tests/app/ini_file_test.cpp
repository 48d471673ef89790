/*
 * Checks how app::IniFile looks up, converts and saves settings, using real files in a folder made
 * for the running test. A test writes raw text, builds an IniFile on that path, then queries it or
 * calls its write methods. Changes reach the disk through save(), after which the test compares
 * the raw bytes or opens a second IniFile on the same path.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the folder name keeps tests apart when they run at the same time with
        // the same seed.
        dir = fs::temp_directory_path() / ("ini-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        path = (dir / "tovikset.ini").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The error code overloads keep cleanup from throwing when the path does not exist, as
        // after the test that writes no file.
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    // Binary mode keeps \r\n as given. The temporary stream closes at the end of the statement, so
    // the text is in the file before an IniFile is built on it.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
    std::string path;
};

TEST_F(IniFileTest, MissingFileAndKeysGiveDefaults) {
    app::IniFile ini(path);
    EXPECT_EQ(ini.readString("Com port", "Name", "COM1"), "COM1");
    EXPECT_EQ(ini.readInteger("Mbus", "Timeout", 500), 500);
    EXPECT_TRUE(ini.readBool("Misc", "MSBSearch", true));
}

TEST_F(IniFileTest, SectionsAndKeysMatchWithoutCase) {
    write("[ETHERNET]\r\nport=1234\r\n[misc]\r\n  Retry = 7 \r\n");
    app::IniFile ini(path);
    EXPECT_EQ(ini.readString("Ethernet", "Port", "59615"), "1234");
    EXPECT_EQ(ini.readString("Ethernet", "PORT", "59615"), "1234");
    EXPECT_EQ(ini.readInteger("Misc", "Retry", 1), 7);
    EXPECT_EQ(ini.readString("Misc", "Port", "none"), "none");  // keys belong to their section
}

// Text that is no number and an empty value both give the caller's default. A flag of 2 reads as
// true, so 1 is not the one value that sets it.
TEST_F(IniFileTest, ConversionsFallBackToTheDefault) {
    write("[Misc]\nRetry=abc\nEmpty=\nFlag=2\nOff=0\nNeg=-3\n");
    app::IniFile ini(path);
    EXPECT_EQ(ini.readInteger("Misc", "Retry", 1), 1);
    EXPECT_EQ(ini.readInteger("Misc", "Empty", 4), 4);
    EXPECT_EQ(ini.readInteger("Misc", "Neg", 0), -3);
    EXPECT_TRUE(ini.readBool("Misc", "Flag", false));
    EXPECT_FALSE(ini.readBool("Misc", "Off", true));
}

// "Port" finds the stored "port": the value changes and the old spelling stays. The new key
// TReload goes after Other=x, ahead of the blank line that closes the section, and the new section
// Tovik goes to the end of the file.
TEST_F(IniFileTest, WritingKeepsOtherLinesAndReusesTheStoredKeyName) {
    write("; comment\r\n[Ethernet]\r\nport=1\r\nOther=x\r\n\r\n[Misc]\r\nDir=/data/\r\n");
    app::IniFile ini(path);
    ini.writeString("Ethernet", "Port", "59615");
    ini.writeInteger("Ethernet", "TReload", 3);
    ini.writeBool("Tovik", "Flag", true);
    ini.save();
    EXPECT_EQ(read(),
              "; comment\r\n[Ethernet]\r\nport=59615\r\nOther=x\r\nTReload=3\r\n\r\n[Misc]\r\nDir=/data/\r\n"
              "[Tovik]\r\nFlag=1\r\n");
    app::IniFile again(path);
    EXPECT_EQ(again.readInteger("ethernet", "treload", 0), 3);
}

TEST_F(IniFileTest, ReadOnlyFileIsNotWritten) {
    write("[Mbus]\r\nTimeout=700\r\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    app::IniFile ini(path);
    ini.writeInteger("Mbus", "Timeout", 900);
    EXPECT_THROW(ini.save(), std::runtime_error);
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_EQ(read(), "[Mbus]\r\nTimeout=700\r\n");
}

TEST_F(IniFileTest, NumbersOutsideTheirRangeReadAsTheDefault) {
    // 4294967298 is 2^32 + 2 and 18446744073709551617 is 2^64 + 1, so cutting them to 32 or 64
    // bits would give the believable values 2 and 1.
    write("[Misc]\nLanguage=4294967298\nHuge=18446744073709551617\nTwo=2\nLow=-1\nHex=$FF\n");
    app::IniFile ini(path);
    EXPECT_EQ(ini.readInteger("Misc", "Language", 1, 0, 255), 1);  // would be 2 if cut to 32 bits
    EXPECT_EQ(ini.readInteger("Misc", "Two", 1, 0, 255), 2);
    EXPECT_EQ(ini.readInteger("Misc", "Low", 7, 0, 255), 7);
    EXPECT_EQ(ini.readInteger("Misc", "Hex", 0, 0, 255), 255);
    EXPECT_EQ(ini.readInteger("Misc", "Huge", 5), 5);  // past 2^64 is no number, not a wrapped one
    EXPECT_EQ(ini.readInt("Misc", "Language", 9), 9);
    EXPECT_EQ(ini.readInt("Misc", "Two", 9), 2);
}

// A full disk is stood in for by a file size limit, which binds root as well.
TEST_F(IniFileTest, FailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    const std::string old = "[Mbus]\r\nTimeout=700\r\n[Misc]\r\nDir=/data/\r\n";
    write(old);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    app::IniFile ini(path);
    // The old text has 41 bytes and fits the limit of 100 set below, while this value alone needs
    // 4096.
    ini.writeString("Misc", "Long", std::string(4096, 'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. Once ignored, the
    // write fails with an error instead, which save() can turn into its exception.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering the soft limit alone lets the test raise it again without special rights.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(ini.save(), std::runtime_error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(read(), old);
    // The one entry allowed is the ini file itself; a second would be a leftover of the failed
    // save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The same object still holds the unsaved change after the failure, so saving again needs no
    // repeated writeString.
    ini.save();
    EXPECT_NE(read().find("Long=xxx"), std::string::npos);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
