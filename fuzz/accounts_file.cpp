// Any bytes as an accounts file: the check of the file and the decoding never fail and never read
// past the data; a file the check takes holds whole records only.
#include <cstddef>
#include <cstdint>
#include <span>

#include "access/accounts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (accounts::accountsFileProblem(bytes).empty() && size % accounts::kRecordSize != 0) __builtin_trap();
    auto accounts = accounts::decodeRecords(bytes);
    for (const auto& a : accounts) {
        if (a.user.size() > accounts::kUserChars || a.accessLevel.size() > accounts::kLevelChars) __builtin_trap();
        (void)accounts::escapeControlCharacters(a.user);
    }
    (void)accounts::repeatedNames(accounts);
    return 0;
}
