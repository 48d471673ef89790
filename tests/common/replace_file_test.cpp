// The shared file replacement: the mode a new file gets, and a file whose folder takes no new one.
#include "common/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    ReplaceFileTest() {
        std::string pattern = (fs::temp_directory_path() / "replace_file_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        // An unprivileged user must reach the folders below (see asUnprivilegedUser).
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    ~ReplaceFileTest() override {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
            if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::size_t entries(const fs::path& folder) {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    fs::path dir;
};

// A new file gets 0666 less the umask, as any program's new file does; a file that holds secrets
// gets exactly its mode; an existing file keeps its own.
TEST_F(ReplaceFileTest, NewFilesFollowTheUmaskAndExistingFilesKeepTheirMode) {
    const struct {
        mode_t umask;
        unsigned shared;
    } cases[] = {{077, 0600}, {022, 0644}, {002, 0664}, {0, 0666}};
    for (const auto& c : cases) {
        const mode_t saved = ::umask(c.umask);
        const fs::path shared = dir / ("settings-" + std::to_string(c.umask) + ".ini");
        const fs::path secret = dir / ("table-" + std::to_string(c.umask) + ".csv");
        common::replaceFile(shared, "[Misc]\r\n");
        common::replaceFile(secret, "key;\r\n", 0600, true);
        ::umask(saved);
        EXPECT_EQ(modeOf(shared), c.shared) << "umask " << c.umask;
        EXPECT_EQ(modeOf(secret), 0600u) << "umask " << c.umask;
    }
    const fs::path kept = dir / "kept.ini";
    common::replaceFile(kept, "one");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t saved = ::umask(077);
    common::replaceFile(kept, "two");
    ::umask(saved);
    EXPECT_EQ(modeOf(kept), 0640u);
    EXPECT_EQ(read(kept), "two");
}

// Runs `check` in a child process as a user the folders' rights bind (root is bound by none);
// its exit code is the test's.
template <typename F>
[[noreturn]] void asUnprivilegedUser(F check) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
    std::_Exit(check() ? 0 : 1);
}

// A writable file in a folder that takes no new file is still saved, in place and silently; a
// file that cannot be written at all is not, and stays as it was.
TEST_F(ReplaceFileTest, AWritableFileInAFolderWithoutRightsIsWrittenInPlace) {
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const fs::path writable = folder / "tovikset.ini";
    const fs::path readOnly = folder / "other.ini";
    std::ofstream(writable) << "[Misc]\r\nRetry=1\r\nDir=/a/long/folder/name/\r\n";
    std::ofstream(readOnly) << "old";
    fs::permissions(writable, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EXIT(asUnprivilegedUser([&] {
                    common::replaceFile(writable, "[Misc]\r\nRetry=2\r\n");
                    try {
                        common::replaceFile(readOnly, "new");
                        return false;
                    } catch (const common::ReplaceFileError&) {
                    }
                    return read(writable) == "[Misc]\r\nRetry=2\r\n" && read(readOnly) == "old" &&
                           modeOf(writable) == 0666u && entries(folder) == 2u;  // no temporary file left
                }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
