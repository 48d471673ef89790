// Any bytes as a settings file: reading never fails, ranged reads stay in their range, what is
// written reads back after a save, and the run leaves no file behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ini_file.h"

namespace {

namespace fs = std::filesystem;

// The function-local static makes the folder on the first call and hands the same one to each
// later input of the run.
const fs::path& folder() {
    static const fs::path path = [] {
        // mkdtemp writes the real name over the six X, so it needs this writable string, which
        // then holds the folder's path.
        std::string pattern = (fs::temp_directory_path() / "tovikset-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { fs::remove_all(folder()); });
        return fs::path(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (folder() / "tovikset.ini").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        app::IniFile ini(path);
        (void)ini.readString("Com port", "Name", "COM1");
        const long long language = ini.readInteger("Misc", "Language", 1, 0, 255);
        if (language < 0 || language > 255) __builtin_trap();
        (void)ini.readBool("Misc", "MSBSearch", true);
        // The input may already hold these keys with other values, or twice; the written value
        // must still win.
        ini.writeString("Ethernet", "Port", "59615");
        ini.writeInteger("Misc", "Retry", 3);
        ini.save();
        // A second object has to get the values from the saved file, and its fallbacks, empty and
        // 0, differ from what was written, so a lost key shows.
        const app::IniFile again(path);
        if (again.readString("Ethernet", "Port", "") != "59615" || again.readInteger("Misc", "Retry", 0) != 3)
            __builtin_trap();
    }
    fs::remove(path);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder())) ++entries;
    if (entries != 0) __builtin_trap();
    return 0;
}
