// Any bytes as a settings file: reading and rewriting it never fails.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/tovikset-fuzz-" + std::to_string(getpid()) + ".ini";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    app::IniFile ini(path);
    (void)ini.readString("Com port", "Name", "COM1");
    (void)ini.readInteger("Mbus", "Timeout", 500);
    (void)ini.readBool("Misc", "MSBSearch", true);
    ini.writeString("Ethernet", "Port", "59615");
    ini.writeInteger("Misc", "Retry", 1);
    try {
        ini.save();
    } catch (const std::exception&) {
    }
    return 0;
}
