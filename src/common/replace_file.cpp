#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

namespace common {

namespace {

std::string reason(int error) {
    return std::generic_category().message(error);
}

ReplaceFileError failure(const std::filesystem::path& target, int error) {
    return ReplaceFileError("Cannot write " + target.string() + ": " + reason(error));
}

// The folder refuses a new file, though the file in it may still be written.
bool folderRefuses(int error) {
    return error == EACCES || error == EPERM;
}

// Creates a file of a fresh name beside the target with open()'s mode, so the umask applies to it
// as to any new file (mkstemp would make it 0600); its name, or -1 with errno set.
int createTemporary(const std::filesystem::path& target, mode_t mode, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid()) ^
                                        static_cast<std::uint64_t>(
                                            std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target.string() + ".";
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void writeAll(int fd, std::string_view bytes, int& error) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The file itself is written where it is (its folder takes no new file). Not proof against a
// crash, but the only way left to save. The new bytes go over the old ones before the file is cut
// to their length, so a write that fails part way leaves it no shorter than it was.
void writeInPlace(const std::filesystem::path& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw failure(target, errno);
    int error = 0;
    writeAll(fd, bytes, error);
    if (error == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw failure(target, error);
}

}  // namespace

void replaceFile(const std::filesystem::path& path, std::string_view bytes, unsigned newFileMode, bool forceMode) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::weakly_canonical(path, ec);
        if (ec) throw ReplaceFileError("Cannot write " + path.string() + ": " + ec.message());
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    std::string name;
    const int fd = createTemporary(target, static_cast<mode_t>(newFileMode), name);
    if (fd < 0) {
        const int error = errno;
        if (existed && folderRefuses(error)) return writeInPlace(target, bytes);
        throw failure(target, error);
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(name.c_str());
        throw failure(target, error);
    };
    // An existing file keeps its mode; a new one has newFileMode less the umask, or exactly
    // newFileMode when it must (a file that holds secrets).
    if (forceMode) {
        if (::fchmod(fd, static_cast<mode_t>(newFileMode)) != 0) fail(errno);
    } else if (existed) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    int error = 0;
    writeAll(fd, bytes, error);
    if (error != 0) fail(error);
    // The data must be on the disk before the name points at it, or a crash could leave an empty file.
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        error = errno;
        ::unlink(name.c_str());
        throw failure(target, error);
    }
    if (::rename(name.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(name.c_str());
        // A folder that lets files be made but not replaced (sticky, the file another's).
        if (existed && folderRefuses(error)) return writeInPlace(target, bytes);
        throw failure(target, error);
    }
}

}  // namespace common
