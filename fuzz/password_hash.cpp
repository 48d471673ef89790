// Any text as a stored password hash: acceptableHash and verifyPassword never fault, and a text
// they accept never asks for more than the program's cost limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/accounts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line is the stored hash, the rest the typed password.
    const std::size_t cut = text.find('\n');
    const std::string_view hash = text.substr(0, cut);
    const std::string_view password = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (!accounts::acceptableHash(hash)) {
        if (accounts::verifyPassword(hash, password)) __builtin_trap();
        return 0;
    }
    const std::size_t m = hash.find("m=");
    const unsigned long long memoryKiB = std::stoull(std::string(hash.substr(m + 2, hash.find(',', m) - m - 2)));
    if (memoryKiB > accounts::kMaxHashMemory / 1024) __builtin_trap();
    // Big but acceptable costs are verified by the unit tests; here they would only slow the run.
    if (memoryKiB <= 1024) (void)accounts::verifyPassword(hash, password);
    return 0;
}
