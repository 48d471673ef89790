#include "link/peer_log.h"

#include <algorithm>

namespace links {

namespace {

// The kinds are the fixed texts of this program's lines; the cap only guards against a text
// that would carry a peer's bytes before any digit.
constexpr std::size_t kMaxKinds = 32;
constexpr std::size_t kMaxKeyLength = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string keyOf(std::string_view line) {
    std::string key;
    for (std::size_t i = 0; i < line.size() && key.size() < kMaxKeyLength; ++i) {
        if (!isDigit(line[i])) {
            key += line[i];
        } else if (i == 0 || !isDigit(line[i - 1])) {
            key += '#';
        }
    }
    return key;
}

}  // namespace

PeerLog::PeerLog(common::EventLog& log, platform::Scheduler& scheduler)
    : log_(log), scheduler_(scheduler), kinds_(std::make_shared<Kinds>(Kinds{log, {}})) {}

std::string PeerLog::leftOutLine(std::string_view firstLine, std::size_t count) {
    // "Wrong byte count in the telegram, 310" stands for its kind without the number (or the
    // dotted numbers of an address), "response..." keeps its dots.
    std::string_view shown = firstLine;
    const auto numberPart = [&](std::size_t at) {
        const char c = shown[at];
        return isDigit(c) || c == ' ' || c == ',' || c == ':' || (c == '.' && at > 0 && isDigit(shown[at - 1]));
    };
    while (!shown.empty() && numberPart(shown.size() - 1)) shown.remove_suffix(1);
    return "... " + std::to_string(count) + " more lines \"" + std::string(shown.substr(0, kMaxKeyLength)) +
           "\" left out";
}

void PeerLog::Kinds::writeLeftOut(Kind& kind) {
    if (kind.leftOut == 0) return;
    log.append(leftOutLine(kind.shown, kind.leftOut));
    kind.leftOut = 0;
}

void PeerLog::append(std::string line) {
    const std::string key = keyOf(line);
    std::string shown = line.substr(0, kMaxKeyLength);
    write(key, std::move(shown), std::move(line));
}

void PeerLog::append(std::string_view kind, std::string line) {
    write(kind, std::string(kind), std::move(line));
}

void PeerLog::write(std::string_view kindKey, std::string shown, std::string line) {
    auto& rows = kinds_->rows;
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Kind& k) { return k.key == kindKey; });
    if (it == rows.end()) {
        if (rows.size() == kMaxKinds) it = rows.end() - 1;  // the last row takes every further kind
        else it = rows.insert(rows.end(), Kind{std::string(kindKey), std::move(shown)});
    }
    Kind& kind = *it;
    const std::int64_t now = scheduler_.elapsedMs();
    if (kind.written == 0 || now - kind.windowStart >= kWindowMs) {
        kinds_->writeLeftOut(kind);
        kind.windowStart = now;
        kind.written = 0;
    }
    if (kind.written < kPerSecond) {
        ++kind.written;
        log_.append(std::move(line));
        return;
    }
    if (kind.leftOut++ > 0) return;
    // The count follows when the second is over, also when the peer then falls silent.
    const auto delay = static_cast<int>(kind.windowStart + kWindowMs - now);
    scheduler_.postDelayed(std::max(delay, 1), [weak = std::weak_ptr<Kinds>(kinds_), key = kind.key] {
        const auto kinds = weak.lock();
        if (!kinds) return;
        for (Kind& k : kinds->rows)
            if (k.key == key) kinds->writeLeftOut(k);
    });
}

void PeerLog::flush() {
    for (Kind& kind : kinds_->rows) kinds_->writeLeftOut(kind);
    kinds_ = std::make_shared<Kinds>(Kinds{log_, {}});
}

}  // namespace links
