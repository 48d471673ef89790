// The event log's bounds on any input: a memo of a small limit keeps at most that many lines, the
// newest ones, under a first line that counts the dropped ones; a telegram's hex line shows at most
// 512 bytes, masks what it is told to and ends with the telegram's length when it is cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "ui/widgets.h"

namespace {

void checkMemo(const std::uint8_t* data, std::size_t size) {
    ui::Memo memo(nullptr, "Memo_current");
    memo.maxLines = 2 + data[0] % 40;
    std::vector<std::string> appended;
    std::string line;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF) {
            memo.clear();
            appended.clear();
            continue;
        }
        if (data[i] != '\n') {
            line += static_cast<char>(data[i]);
            continue;
        }
        appended.push_back(line);
        memo.append(line);
        line.clear();
    }
    const auto& kept = memo.lines();
    if (kept.size() > memo.maxLines) std::abort();
    const std::size_t dropped = memo.droppedLines();
    const std::size_t content = dropped > 0 ? kept.size() - 1 : kept.size();
    if (dropped + content != appended.size()) std::abort();
    if (dropped > 0 && kept.front() != ui::Memo::droppedNote(dropped)) std::abort();
    for (std::size_t i = 0; i < content; ++i)
        if (kept[kept.size() - 1 - i] != appended[appended.size() - 1 - i]) std::abort();
}

void checkTelegramLine(const std::uint8_t* data, std::size_t size) {
    // Up to ten copies of the input make telegrams longer than the cut.
    common::Bytes telegram;
    for (int copy = 0; copy <= data[0] % 10; ++copy) telegram.insert(telegram.end(), data, data + size);
    const common::SecretSpan secret{size > 1 ? data[1] * 3u : 0u, size > 2 ? data[2] * 2u : 0u};
    const std::string line = common::telegramLine("Sent: ", telegram, secret);
    const std::size_t shown = telegram.size() < common::kLoggedTelegramBytes ? telegram.size()
                                                                             : common::kLoggedTelegramBytes;
    std::string expected = "Sent: ";
    for (std::size_t i = 0; i < shown; ++i)
        expected += (secret.covers(i) ? std::string("**") : common::hexByte(telegram[i])) + " ";
    if (shown < telegram.size()) expected += "... (" + std::to_string(telegram.size()) + " bytes)";
    if (line != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    checkMemo(data, size);
    checkTelegramLine(data, size);
    return 0;
}
