#pragma once
// A read position over a byte span that never reads past its end: every step either succeeds
// whole or leaves the position where it was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mbus {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t pos = 0)
        : bytes_(bytes), pos_(pos) {}

    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t remaining() const { return atEnd() ? 0 : bytes_.size() - pos_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    std::optional<std::uint8_t> peek() const {
        if (atEnd()) return std::nullopt;
        return bytes_[pos_];
    }
    std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
        if (n > remaining()) return std::nullopt;
        const auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    // One byte and every extension byte after it (bit 7 set: one more follows).
    std::optional<std::span<const std::uint8_t>> takeChain() {
        std::size_t end = pos_;
        for (;;) {
            if (end >= bytes_.size()) return std::nullopt;
            if (!(bytes_[end] & 0x80)) break;
            ++end;
        }
        return take(end - pos_ + 1);
    }
    // Everything from the position to the end.
    std::span<const std::uint8_t> takeRest() {
        const auto out = bytes_.subspan(atEnd() ? bytes_.size() : pos_);
        pos_ = bytes_.size();
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

}  // namespace mbus
