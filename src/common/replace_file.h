#pragma once
// Writing a whole file so that a crash, a full disk or a second writer never leaves it cut short:
// the new bytes go to a temporary file in the same folder, which then takes the old one's place.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// A failed replacement; what() names the file and the system's reason.
class ReplaceFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at path by bytes (creating it when missing). The old file stays whole on any
// failure. The new file keeps the old one's permission bits, or gets newFileMode less the umask
// when there was none (exactly newFileMode with forceMode: a file that holds secrets); a symbolic
// link is followed, so the link itself stays. When its folder takes no new file but the file
// itself may be written, the file is written in place instead (no longer proof against a crash).
void replaceFile(const std::filesystem::path& path, std::string_view bytes, unsigned newFileMode = 0666,
                 bool forceMode = false);

}  // namespace common
