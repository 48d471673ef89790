// Any bytes as an existing accounts file, then the writes of the users dialog and the tool:
// none faults, each leaves whole records only, an added account is there afterwards, a file of
// another kind is refused and left as it was, and no temporary file is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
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
    const bool tooBig = size > accounts::kMaxRecords * accounts::kRecordSize;
    try {
        const std::string user = size > 0 && data[0] % 2 ? "boss" : "new";
        accounts::addOrChange(file, {user, "pw", "Administrator", true}, "01.01.2026");
        const auto all = file.read();
        bool found = false;
        for (const auto& a : all) found = found || a.user == user;
        if (!found) __builtin_trap();
        if (size > 1 && data[1] % 2) accounts::deleteAccount(file, user);
        if (size > 2 && data[2] % 2 && !all.empty()) file.rewrite(0, all.back());
        if (fs::file_size(file.path()) % accounts::kRecordSize != 0) __builtin_trap();
    } catch (const accounts::AccountsFileError&) {
        // Only a file too big or of another kind is refused, and such a file is left as it was.
        const bool otherKind = !accounts::accountsFileProblem(std::span<const std::uint8_t>(data, size)).empty();
        if (!tooBig && !otherKind) __builtin_trap();
        if (otherKind && fs::file_size(file.path()) != size) __builtin_trap();
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) ++entries;
    if (entries != 1) __builtin_trap();
    fs::remove(file.path());
    return 0;
}
