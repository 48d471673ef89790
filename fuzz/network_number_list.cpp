// Any text as the accepted network numbers: every entry between separators is either taken (and
// parses alone to the same number) or reported as rejected (and does not parse alone).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> rejected;
    const auto numbers = links::parseNetworkNumberList(text, &rejected);
    std::size_t entries = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of(",; \t", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) ++entries;
        start = end + 1;
    }
    if (numbers.size() + rejected.size() != entries) __builtin_trap();
    for (const auto& entry : rejected) {
        links::NetworkNumber n{};
        if (entry.empty() || links::parseNetworkNumber(entry, n)) __builtin_trap();
    }
    for (const auto& n : numbers) {
        links::NetworkNumber again{};
        if (!links::parseNetworkNumber(links::networkNumberText(n), again) || again != n) __builtin_trap();
    }
    return 0;
}
