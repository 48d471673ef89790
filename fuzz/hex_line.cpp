// Any line as a telegram line of the decode tool: bytes or a reason, never both, never a fault;
// the bytes are exactly the hex digit pairs of the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "tools/decode/hex_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto bytes = tools::parseHexLine(line, error);
    if (bytes.has_value() == !error.empty()) __builtin_trap();
    if (bytes) {
        std::size_t digits = 0;
        for (const char c : line) digits += common::hexDigit(c) >= 0;
        if (digits != 2 * bytes->size()) __builtin_trap();
    }
    return 0;
}
