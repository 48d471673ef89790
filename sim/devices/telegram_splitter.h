#pragma once
// How a bus receiver cuts the master's byte stream into telegrams: E5, a 10 short frame ending in
// 16, a 68 long frame with matching L fields, a second 68 and its 16 in place. A byte that starts
// none of them is skipped, so the receiver finds the next telegram again. The sums are not
// checked here; whoever takes a telegram judges it.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/bytes.h"

namespace sim {

class TelegramSplitter {
public:
    // Appends one byte; each telegram it completes goes to onTelegram, in order.
    void push(std::uint8_t byte, const std::function<void(const common::Bytes&)>& onTelegram);
    // Drops a telegram under way (a long pause on the line).
    void clear() { frame_.clear(); }
    bool empty() const { return frame_.empty(); }
    std::size_t pending() const { return frame_.size(); }

    // Every telegram of a whole stream.
    static std::vector<common::Bytes> split(const common::Bytes& stream);

private:
    common::Bytes frame_;
};

}  // namespace sim
