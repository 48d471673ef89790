#include "common/bytes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace common {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// "00 " to "FF ", three chars a byte, in cells of four: a cell is copied as one word, and the
// next byte's cell overwrites its fourth char.
constexpr auto kHexCells = [] {
    std::array<char, 256 * 4> cells{};
    for (std::size_t b = 0; b < 256; ++b) {
        cells[4 * b] = kDigits[b >> 4];
        cells[4 * b + 1] = kDigits[b & 0x0F];
        cells[4 * b + 2] = ' ';
    }
    return cells;
}();

// The cells of the secret's bytes among the first `shown` show "**" instead of their digits.
void maskCells(char* cells, std::size_t shown, const SecretSpan& secret) {
    if (secret.offset >= shown) return;
    const std::size_t end = secret.length < shown - secret.offset ? secret.offset + secret.length : shown;
    for (std::size_t i = secret.offset; i < end; ++i) {
        cells[3 * i] = '*';
        cells[3 * i + 1] = '*';
    }
}

}  // namespace

char* writeHexLine(char* out, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return out;
    for (std::size_t i = 0; i + 1 < size; ++i, out += 3) std::memcpy(out, &kHexCells[4 * data[i]], 4);
    std::memcpy(out, &kHexCells[4 * data[size - 1]], 3);  // the last cell: nothing follows to overwrite
    return out + 3;
}

std::string hexByte(std::uint8_t b) { return {kDigits[b >> 4], kDigits[b & 0x0F]}; }

std::string hexLine(const std::uint8_t* data, std::size_t size) {
    std::string out(size * 3, '\0');
    writeHexLine(out.data(), data, size);
    return out;
}

std::string hexLine(const Bytes& bytes) { return hexLine(bytes.data(), bytes.size()); }

std::string telegramLine(std::string_view prefix, const std::uint8_t* data, std::size_t size,
                         const SecretSpan& secret) {
    const std::size_t shown = size < kLoggedTelegramBytes ? size : kLoggedTelegramBytes;
    char tail[48];
    std::size_t tailSize = 0;
    if (shown < size) {
        constexpr std::string_view open = "... (", close = " bytes)";
        char* p = std::copy(open.begin(), open.end(), tail);
        p = std::to_chars(p, tail + sizeof tail - close.size(), size).ptr;
        p = std::copy(close.begin(), close.end(), p);
        tailSize = static_cast<std::size_t>(p - tail);
    }
    std::string out(prefix.size() + shown * 3 + tailSize, '\0');
    char* p = std::copy(prefix.begin(), prefix.end(), out.data());
    char* cells = p;
    p = writeHexLine(p, data, shown);
    std::memcpy(p, tail, tailSize);
    maskCells(cells, shown, secret);
    return out;
}

std::string hexLine(const Bytes& bytes, const SecretSpan& secret) {
    std::string out = hexLine(bytes);
    maskCells(out.data(), bytes.size(), secret);
    return out;
}

}  // namespace common
