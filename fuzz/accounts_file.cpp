// Any bytes as an accounts file: decoding never fails and never reads past the data.
#include <cstddef>
#include <cstdint>
#include <span>

#include "access/accounts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto accounts = accounts::decodeRecords(std::span<const std::uint8_t>(data, size));
    for (const auto& a : accounts) {
        if (a.user.size() > accounts::kUserChars || a.accessLevel.size() > accounts::kLevelChars) __builtin_trap();
    }
    return 0;
}
