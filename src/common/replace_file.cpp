#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace common {

namespace {

std::string reason(int error) {
    return std::generic_category().message(error);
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
    mode_t mode = static_cast<mode_t>(newFileMode);
    struct stat old {};
    if (!forceMode && ::stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;

    std::string name = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw ReplaceFileError("Cannot write " + target.string() + ": " + reason(errno));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(name.c_str());
        throw ReplaceFileError("Cannot write " + target.string() + ": " + reason(error));
    };
    if (::fchmod(fd, mode) != 0) fail(errno);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    // The data must be on the disk before the name points at it, or a crash could leave an empty file.
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        throw ReplaceFileError("Cannot write " + target.string() + ": " + reason(error));
    }
    if (::rename(name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        throw ReplaceFileError("Cannot write " + target.string() + ": " + reason(error));
    }
}

}  // namespace common
