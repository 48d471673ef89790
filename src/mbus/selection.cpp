/*
 * Builds the telegrams that select a meter by its eight-digit ID, from search digits or from text.
 * Both paths pack the digits two per byte, lowest pair first.
 */
#include "mbus/selection.h"

#include "mbus/frames.h"

namespace mbus {

namespace {

// Manufacturer, version and medium stay wildcards: only the ID selects.
common::Bytes selection(const std::array<std::uint8_t, 4>& id) {
    return longFrame(kSndUd, kSelectedAddress, kCiSelect,
                     {id[0], id[1], id[2], id[3], 0xFF, 0xFF, 0xFF, 0xFF});
}

}  // namespace

common::Bytes selectionTelegram(const SearchDigits& d) {
    std::array<std::uint8_t, 4> id{};
    // d[0] is not used; d[1] is the lowest digit, so d[1]=8 and d[2]=7 give 0x78.
    for (int i = 0; i < 4; ++i) id[i] = static_cast<std::uint8_t>((d[2 * i + 2] << 4) | d[2 * i + 1]);
    return selection(id);
}

// Anything but exactly eight decimal digits gives an empty result, which callers must check.
common::Bytes selectionById(const std::string& text) {
    if (text.size() != 8) return {};
    for (char ch : text)
        if (ch < '0' || ch > '9') return {};
    auto pair = [&](int at) {
        return static_cast<std::uint8_t>(((text[at] - '0') << 4) | (text[at + 1] - '0'));
    };
    return selection({pair(6), pair(4), pair(2), pair(0)});
}

}  // namespace mbus
