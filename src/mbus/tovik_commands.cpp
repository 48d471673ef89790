#include "mbus/tovik_commands.h"

namespace mbus::tovik {

namespace {
constexpr std::size_t kKeyOffset = 15;
constexpr std::size_t kKeyLength = 16;
}  // namespace

common::SecretSpan secretOf(const common::Bytes& t) {
    const bool keyCommand = t.size() >= kKeyOffset + kKeyLength && t[0] == 0x68 && t[6] == 0x51 && t[7] == 0x0F &&
                            t[8] == 0xFF && t[9] == 0x0A;
    if (!keyCommand) return {};
    return {kKeyOffset, kKeyLength};
}

}  // namespace mbus::tovik
