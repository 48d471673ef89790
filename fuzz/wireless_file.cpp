// Any bytes as an imported wireless table file, the separator taken from the input: never more
// rows than the table holds, never a field beyond its length; each row's telegram is read as
// "Decode telegram" reads it.
#include "rvnq/row_telegram.h"
#include "rvnq/wireless_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t sepLength = (data[0] & 0x03) + 1;
    if (size < 1 + sepLength) return 0;
    const std::string_view separator(reinterpret_cast<const char*>(data) + 1, sepLength);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + sepLength, size - 1 - sepLength);
    const auto read = rvnq::file::parse(text, separator);
    if (read.rows.size() > static_cast<std::size_t>(rvnq::kMaxWirelessRows)) std::abort();
    for (const auto& row : read.rows) {
        for (const auto& field : row)
            if (field.size() > rvnq::file::kFieldLength) std::abort();
        if (const auto t = rvnq::readRowTelegram(row).telegram) (void)rvnq::decryptModeFive(*t, rvnq::Key{});
    }
    return 0;
}
