/*
 * Collects bytes in frame_ and, after each one, tries to read a telegram from its front: it waits
 * for more bytes, hands on a complete telegram, or drops one byte and tries again.
 */
#include "sim/devices/telegram_splitter.h"

#include "sim/devices/telegrams.h"

namespace sim {

void TelegramSplitter::push(std::uint8_t byte, const std::function<void(const common::Bytes&)>& onTelegram) {
    frame_.push_back(byte);
    // Loops because a dropped byte can leave a whole telegram behind it, already buffered.
    while (!frame_.empty()) {
        const std::uint8_t start = frame_[0];
        std::size_t length = 0;  // of the complete telegram; 0 when the first byte starts none
        if (start == kAck) {
            length = 1;
        } else if (start == 0x10) {
            if (frame_.size() < 5) return;
            if (frame_[4] == 0x16) length = 5;
        } else if (start == 0x68) {
            if (frame_.size() < 4) return;
            if (frame_[1] == frame_[2] && frame_[3] == 0x68 && frame_[1] >= 3) {
                // L counts from C to the last data byte; the head, checksum and 16 add six, so L =
                // 3 gives 9 bytes.
                const std::size_t total = frame_[1] + 6u;
                if (frame_.size() < total) return;
                if (frame_[total - 1] == 0x16) length = total;
            }
        }
        if (length == 0) {
            frame_.erase(frame_.begin());  // not the start of a telegram: resync on the next byte
            continue;
        }
        const common::Bytes telegram(frame_.begin(), frame_.begin() + static_cast<std::ptrdiff_t>(length));
        frame_.erase(frame_.begin(), frame_.begin() + static_cast<std::ptrdiff_t>(length));
        onTelegram(telegram);
    }
}

// An unfinished telegram at the end of the stream is left out.
std::vector<common::Bytes> TelegramSplitter::split(const common::Bytes& stream) {
    TelegramSplitter splitter;
    std::vector<common::Bytes> out;
    for (std::uint8_t b : stream) splitter.push(b, [&](const common::Bytes& t) { out.push_back(t); });
    return out;
}

}  // namespace sim
