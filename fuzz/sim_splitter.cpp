// Any byte stream on the simulated bus: every telegram cut out has a telegram's shape and is
// bytes of the stream in order, the bytes kept back never exceed one long frame, and pushing the
// bytes one by one gives the same telegrams as splitting the whole stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sim/devices/telegram_splitter.h"

namespace {

bool shaped(const common::Bytes& t) {
    if (t.size() == 1) return t[0] == 0xE5;
    if (t.size() == 5) return t[0] == 0x10 && t[4] == 0x16;
    return t.size() >= 9 && t[0] == 0x68 && t[3] == 0x68 && t[1] == t[2] && t.size() == t[1] + 6u && t.back() == 0x16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const common::Bytes stream(data, data + size);
    const auto telegrams = sim::TelegramSplitter::split(stream);
    std::size_t from = 0;
    for (const auto& t : telegrams) {
        if (!shaped(t)) __builtin_trap();
        const auto found = std::search(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end(), t.begin(), t.end());
        if (found == stream.end()) __builtin_trap();
        from = static_cast<std::size_t>(found - stream.begin()) + t.size();
    }
    sim::TelegramSplitter splitter;
    std::size_t seen = 0;
    for (std::uint8_t b : stream)
        splitter.push(b, [&](const common::Bytes& t) {
            if (seen >= telegrams.size() || t != telegrams[seen]) __builtin_trap();
            ++seen;
        });
    if (seen != telegrams.size()) __builtin_trap();
    if (splitter.pending() > 260) __builtin_trap();
    splitter.clear();
    if (!splitter.empty()) __builtin_trap();
    return 0;
}
