// Any bytes as an existing accounts file, then the writes of the users dialog and the tool:
// none faults, each leaves whole records only, an added account is there afterwards, a file that
// is refused (not an accounts file, or too big) is left byte for byte, and no temporary file is
// left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "access/accounts_file.h"

namespace {

namespace fs = std::filesystem;

fs::path& folder() {
    static fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "tovikset-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        accounts::setHashCost(accounts::HashCost::Minimum);
        std::atexit([] { fs::remove_all(folder()); });
        return fs::path(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const accounts::AccountsFile file(folder() / "users.dat");
    if (std::FILE* f = std::fopen(file.path().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    bool added = false;
    try {
        const std::string user = size > 0 && data[0] % 2 ? "boss" : "new";
        accounts::addOrChange(file, {user, "pw", "Administrator", true}, "01.01.2026");
        added = true;
        const auto all = file.read();
        bool found = false;
        for (const auto& a : all) found = found || a.user == user;
        if (!found) __builtin_trap();
        if (size > 1 && data[1] % 2) accounts::deleteAccount(file, user);
        if (size > 2 && data[2] % 2 && !all.empty()) file.rewrite(0, all.back());
        if (fs::file_size(file.path()) % accounts::kRecordSize != 0) __builtin_trap();
    } catch (const accounts::AccountsFileError&) {
        // Only the file as it came may be refused, and then it is left as it was.
        if (added) __builtin_trap();
        std::ifstream in(file.path(), std::ios::binary);
        const std::string kept{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (kept != std::string(reinterpret_cast<const char*>(data), size)) __builtin_trap();
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) ++entries;
    if (entries != 1) __builtin_trap();
    fs::remove(file.path());
    return 0;
}
