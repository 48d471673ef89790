/*
 * Simulates a serial radio receiver as a series of timed events on a clock the caller supplies.
 * Incoming bytes collect in pending_ until a line end or a pause closes the command; it then runs
 * against the settings, entries, keys and bindings, and its answer is queued byte by byte with
 * arrival times. While relaying is on, the meters' telegrams and the scripted pieces join the same
 * output queue. The calls that take a time go through advance first, so whatever was due by then
 * has taken effect before new input is added or output is read.
 */
#include "sim/devices/sim_rvnq.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace sim {

namespace {

constexpr std::uint8_t kEnd = 0x16;

// The commands whose value ends in raw bytes after a comma, and how many.
struct RawCommand {
    std::string_view prefix;
    std::size_t rawBytes;
};
// The counts must agree with the tail sizes setCommand demands, 16 for encr and akey and 8 for
// bind. Otherwise a line end among the raw bytes could cut the command, or the bytes after it
// would be swallowed.
constexpr std::array kRawCommands{RawCommand{"set encr=", 16}, RawCommand{"set akey=", 16},
                                  RawCommand{"set bind=", 8}};

// Where the raw bytes of a command begin, and how many there are; none for the other commands
// or while the comma has not come yet.
std::optional<std::pair<std::size_t, std::size_t>> rawPart(const common::Bytes& text) {
    for (const auto& raw : kRawCommands) {
        if (text.size() < raw.prefix.size() ||
            !std::equal(raw.prefix.begin(), raw.prefix.end(), text.begin()))
            continue;
        // The address or ID before the comma has at most 8 characters.
        const auto stop = std::min(text.size(), raw.prefix.size() + 9);
        // For "set encr=5," the comma is at index 10, so the raw bytes start at 11 and end before
        // 27. With eight characters in the head the comma is at 17, the last index searched.
        const auto comma = std::find(text.begin() + static_cast<std::ptrdiff_t>(raw.prefix.size()),
                                     text.begin() + static_cast<std::ptrdiff_t>(stop), ',');
        // Reaching stop means the text ran out or the head is too long. Both count as no raw part,
        // so a line end then closes the command as usual.
        if (comma == text.begin() + static_cast<std::ptrdiff_t>(stop)) return std::nullopt;
        return std::pair{static_cast<std::size_t>(comma - text.begin()) + 1, raw.rawBytes};
    }
    return std::nullopt;
}

bool digits(std::string_view text, std::size_t minLen, std::size_t maxLen) {
    return text.size() >= minLen && text.size() <= maxLen &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number of 1 to 3 digits within [low, high], or none.
std::optional<int> number(std::string_view text, int low, int high) {
    // At most three digits keep n below 1000, so the sum cannot overflow. Signs and blanks are
    // refused, leading zeros are not: "007" gives 7.
    if (!digits(text, 1, 3)) return std::nullopt;
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    if (n < low || n > high) return std::nullopt;
    return n;
}

// "AA/BB/CC" with each pair in its range.
bool threePairs(std::string_view text, char separator, int max0, int max1, int max2, int min01) {
    // The size is tested first, so indexes 2 and 5 exist. min01 is the lower bound of the first
    // two pairs: 1 for day and month, 0 for hour and minute; the third pair starts at 0 in both
    // uses.
    if (text.size() != 8 || text[2] != separator || text[5] != separator) return false;
    const auto a = number(text.substr(0, 2), min01, max0);
    const auto b = number(text.substr(3, 2), min01, max1);
    const auto c = number(text.substr(6, 2), 0, max2);
    return a && b && c;
}

constexpr std::string_view kDone = "Done!\n";
constexpr std::string_view kUnknown = "Error: unknown command\n";
constexpr std::string_view kBadValue = "Error: bad value\n";

struct Choice {
    std::string_view name;
    std::string_view values;  // allowed values, separated by blanks
};
// A name in this table is settled by the first loop of setCommand and does not reach the branches
// after it.
constexpr std::array kChoices{Choice{"wmod", "0 1 2 3 4 10 11"}, Choice{"nrol", "0 1 2"}, Choice{"wwrk", "0 1 2"},
                              Choice{"rssi", "0 1"},  Choice{"tmst", "0 1"},  Choice{"minc", "0 1"},
                              Choice{"trns", "0 1"},  Choice{"ambr", "0 1"},  Choice{"mast", "0 1"},
                              Choice{"rtra", "0 1"}};

// Compares whole entries, so "1" does not match the front of "10". After the last entry at becomes
// size + 1, which ends the loop. An empty value matches nothing in the table, as its entries are
// separated by single blanks.
bool allowed(std::string_view values, std::string_view value) {
    std::size_t at = 0;
    while (at <= values.size()) {
        const auto blank = std::min(values.find(' ', at), values.size());
        if (values.substr(at, blank - at) == value) return true;
        at = blank + 1;
    }
    return false;
}

// Zero bytes are kept, so positions in the text and in the bytes are the same; setCommand needs
// that when it cuts both at the comma.
std::string text(const common::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

SimRvnq::SimRvnq(RvnqOptions options) : options_(options) {}

// Rounded up to whole microseconds: at 9600 baud 10,000,000 / 9600 is 1041.67 and gives 1042. The
// max keeps a baud of 0 from dividing by zero.
std::int64_t SimRvnq::byteUs() const {
    // Start bit, 8 data bits, stop bit.
    return (10 * 1'000'000 + options_.baud - 1) / std::max(1, options_.baud);
}

// meters_, nextSendUs_ and access_ are parallel by index and must grow together. A next send of -1
// means none is planned until startRelaying sets one. A meter added while relaying is timed from
// the start of the relay, so its first send may already be due. The first meter begins with access
// number 0x21, the second with 0x22.
void SimRvnq::addRadioMeter(RadioMeter meter) {
    meters_.push_back(std::move(meter));
    nextSendUs_.push_back(relaying() ? relayStartUs_ + meters_.back().firstMs * 1000LL : -1);
    access_.push_back(static_cast<std::uint8_t>(0x20 + meters_.size()));
}

// Replaces pieces that were not sent yet. With no time given, a running relay restarts at the
// later of its old start and the end of the last input, which also plans the meters' first sends
// anew.
void SimRvnq::scriptRelay(std::vector<common::Bytes> pieces, int gapMs) {
    scriptPieces_ = std::move(pieces);
    scriptGapMs_ = gapMs;
    scripted_.clear();
    if (relaying()) startRelaying(std::max(relayStartUs_, inputFreeUs_));
}

std::string SimRvnq::setting(const std::string& name) const {
    auto it = settings_.find(name);
    return it == settings_.end() ? std::string() : it->second;
}

std::vector<RvnqEntry> SimRvnq::entries() const {
    std::vector<RvnqEntry> out;
    for (const auto& [address, entry] : entries_) out.push_back(entry);
    return out;
}

// ---- the line

void SimRvnq::onBytes(const common::Bytes& bytes, std::int64_t nowUs) {
    // This has to come before the new bytes are added: a pending command whose idle gap is over by
    // nowUs is finished here, and would otherwise merge with them.
    advance(nowUs);
    // The bytes come one after another at the line's speed, after any still arriving.
    inputFreeUs_ = std::max(inputFreeUs_, nowUs) + static_cast<std::int64_t>(bytes.size()) * byteUs();
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    splitTerminated(inputFreeUs_);
}

// Looking at the front is enough, because putOnLine queues bytes in time order.
common::Bytes SimRvnq::takeArrived(std::int64_t nowUs) {
    advance(nowUs);
    common::Bytes out;
    while (!out_.empty() && out_.front().atUs <= nowUs) {
        out.push_back(out_.front().value);
        out_.pop_front();
    }
    return out;
}

// Commands that end by nowUs still run and queue their answers; bytes due later stay in the queue.
void SimRvnq::dropArrived(std::int64_t nowUs) {
    advance(nowUs);
    while (!out_.empty() && out_.front().atUs <= nowUs) out_.pop_front();
}

std::optional<std::int64_t> SimRvnq::pendingEndUs() const {
    if (pending_.empty()) return std::nullopt;
    return inputFreeUs_ + options_.idleGapMs * 1000LL;
}

std::optional<std::int64_t> SimRvnq::nextEventUs() const {
    std::optional<std::int64_t> next = pendingEndUs();
    auto earliest = [&next](std::int64_t t) { next = next ? std::min(*next, t) : t; };
    if (!out_.empty()) earliest(out_.front().atUs);
    // Planned sends and scripted pieces remain stored when relaying is switched off, so here and
    // in advance they count only while it is on.
    if (relaying()) {
        for (auto t : nextSendUs_)
            if (t >= 0) earliest(t);
        if (!scripted_.empty()) earliest(scripted_.front().atUs);
    }
    return next;
}

void SimRvnq::advance(std::int64_t nowUs) {
    // One event per round, because handling it can change the rest: a command may switch relaying
    // on or off and so add or remove sends that are due before nowUs.
    for (;;) {
        // The earliest of: the pending command's end, a meter's telegram, a scripted piece.
        std::int64_t best = nowUs + 1;
        enum class What { None, Command, Meter, Script } what = What::None;
        std::size_t meter = 0;
        // Starting from nowUs + 1, the strict comparisons include events at nowUs itself. On a tie
        // the command goes first, then the meter with the lower index, then the script.
        if (auto end = pendingEndUs(); end && *end < best) {
            best = *end;
            what = What::Command;
        }
        if (relaying()) {
            for (std::size_t i = 0; i < nextSendUs_.size(); ++i) {
                if (nextSendUs_[i] >= 0 && nextSendUs_[i] < best) {
                    best = nextSendUs_[i];
                    what = What::Meter;
                    meter = i;
                }
            }
            if (!scripted_.empty() && scripted_.front().atUs < best) {
                best = scripted_.front().atUs;
                what = What::Script;
            }
        }
        switch (what) {
            case What::None:
                return;
            case What::Command:
                // Emptying pending_ also clears its end time; without that the loop would find the
                // same command again.
                finishCommand(std::exchange(pending_, {}), best);
                break;
            case What::Meter:
                emit(meter, best);
                break;
            case What::Script:
                putOnLine(scripted_.front().bytes, best);
                scripted_.pop_front();
                break;
        }
    }
}

void SimRvnq::splitTerminated(std::int64_t atUs) {
    std::size_t at = 0;
    while (at < pending_.size()) {
        // Worked out anew each round, since taking a command off the front changes pending_. If
        // raw bytes are still missing, the jump lands on the end of pending_ and the command waits
        // for more bytes or the idle gap.
        const auto raw = rawPart(pending_);
        const std::size_t skipTo = raw ? raw->first + raw->second : 0;
        if (at < skipTo) {
            at = std::min(skipTo, pending_.size());
            continue;
        }
        const std::uint8_t b = pending_[at];
        if (b != '\r' && b != '\n') {
            ++at;
            continue;
        }
        common::Bytes command(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        std::size_t drop = at + 1;
        // CR LF is one line end. An LF that arrives in a later call leaves an empty command, which
        // is dropped without an answer.
        if (b == '\r' && drop < pending_.size() && pending_[drop] == '\n') ++drop;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
        if (!command.empty()) finishCommand(std::move(command), atUs);
        at = 0;
    }
}

// Commands are recorded whether or not they are understood. Echo and answer are queued as one
// block, so no relayed byte can come between them.
void SimRvnq::finishCommand(common::Bytes command, std::int64_t atUs) {
    commands_.push_back(command);
    std::string reply;
    if (options_.echo) reply = text(command) + "\r\n";
    reply += answer(command, atUs);
    putOnLine(common::Bytes(reply.begin(), reply.end()), atUs + options_.answerDelayMs * 1000LL);
}

// Output that finds the line busy starts when it is free again. Two commands handed over in one
// call end at the same atUs, and the second answer simply follows the first.
void SimRvnq::putOnLine(const common::Bytes& bytes, std::int64_t startUs) {
    std::int64_t t = std::max(startUs, lineFreeUs_);
    for (std::uint8_t b : bytes) {
        t += byteUs();
        out_.push_back({t, b});
    }
    lineFreeUs_ = t;
}

// ---- commands

std::string SimRvnq::answer(const common::Bytes& command, std::int64_t atUs) {
    const std::string all = text(command);
    if (all == "get serv") return serviceText();
    if (all == "get wsta") return statusText();
    // The layout is fixed: verb at 0 to 2, blank at 3, name at 4 to 7, equals sign at 8, value
    // from 9. The size test comes first, so the indexes exist.
    if (all.size() < 9 || all[3] != ' ' || all[8] != '=') return std::string(kUnknown);
    const std::string verb = all.substr(0, 3), name = all.substr(4, 4);
    const common::Bytes value(command.begin() + 9, command.end());
    if (verb == "set") return setCommand(name, value, atUs);
    if (verb == "del") return deleteCommand(name, text(value));
    return std::string(kUnknown);
}

std::string SimRvnq::setCommand(const std::string& name, const common::Bytes& valueBytes, std::int64_t atUs) {
    const std::string value = text(valueBytes);
    for (const auto& choice : kChoices) {
        if (choice.name != name) continue;
        if (!allowed(choice.values, value)) return std::string(kBadValue);
        // Taken before the setting is stored, because relaying() reads that setting. A repeated
        // "set rtra=1" therefore leaves the running schedule alone.
        const bool startsRelay = name == "rtra" && value == "1" && !relaying();
        settings_[name] = value;
        if (startsRelay) startRelaying(atUs);
        return std::string(kDone);
    }
    if (name == "date" || name == "time") {
        const bool ok = name == "date" ? threePairs(value, '/', 31, 12, 99, 1) : threePairs(value, ':', 23, 59, 59, 0);
        if (!ok) return std::string(kBadValue);
        settings_[name] = value;
        return std::string(kDone);
    }
    if (name == "pito") {
        if (!number(value, 1, 240)) return std::string(kBadValue);
        settings_[name] = value;
        return std::string(kDone);
    }

    // The first comma splits, so commas among raw key bytes stay in the tail. An unknown name
    // without a comma is answered as a bad value, with one as an unknown command.
    const auto comma = value.find(',');
    if (comma == std::string::npos) return std::string(kBadValue);
    const std::string head = value.substr(0, comma);
    const common::Bytes tail(valueBytes.begin() + static_cast<std::ptrdiff_t>(comma) + 1, valueBytes.end());
    if (name == "entr") {
        const auto address = number(head, 1, 463);
        const std::string id = text(tail);
        if (!address || !digits(id, 8, 8)) return std::string(kBadValue);
        // The ID is sought in the whole list before the address matters, so an ID stands at one
        // address at most.
        for (const auto& [at, entry] : entries_) {
            if (entry.id != id) continue;
            return at == *address ? "Entry already exists\n"
                                  : "ID already exists at address " + std::to_string(at) + "\n";
        }
        // An occupied address may take a new ID even when the list is full, since its length does
        // not change; the old unit is lost.
        if (!entries_.count(*address) && entries_.size() >= kMaxEntries) return "Error: list full\n";
        entries_[*address] = RvnqEntry{*address, id, std::nullopt};
        return std::string(kDone);
    }
    if (name == "unit") {
        const auto address = number(head, 1, 463);
        const auto unit = number(text(tail), 0, 255);
        if (!address || !unit) return std::string(kBadValue);
        auto it = entries_.find(*address);
        if (it == entries_.end()) return "Error: no entry at address " + std::to_string(*address) + "\n";
        it->second.unit = *unit;
        return std::string(kDone);
    }
    if (name == "encr" || name == "akey") {
        if (tail.size() != 16) return std::string(kBadValue);
        AesKey key{};
        std::copy(tail.begin(), tail.end(), key.begin());
        if (name == "encr") {
            const auto address = number(head, 0, 128);
            if (!address) return std::string(kBadValue);
            keysByAddress_[*address] = key;
        } else {
            if (!digits(head, 8, 8)) return std::string(kBadValue);
            keysById_[head] = key;
        }
        return std::string(kDone);
    }
    if (name == "bind") {
        const auto address = number(head, 1, 64);
        if (!address || tail.size() != 8) return std::string(kBadValue);
        bindings_[*address] = tail;
        return std::string(kDone);
    }
    return std::string(kUnknown);
}

std::string SimRvnq::deleteCommand(const std::string& name, const std::string& value) {
    if (name == "entr") {
        const auto address = number(value, 1, 463);
        if (!address) return std::string(kBadValue);
        if (!entries_.erase(*address)) return "Error: no entry at address " + std::to_string(*address) + "\n";
        // What is stored by address goes with the entry, so a later entry at this address does not
        // inherit it. Keys stored by ID stay.
        keysByAddress_.erase(*address);
        bindings_.erase(*address);
        return std::string(kDone);
    }
    if (name == "bind") {
        const auto address = number(value, 1, 64);
        if (!address) return std::string(kBadValue);
        bindings_.erase(*address);
        return std::string(kDone);
    }
    return std::string(kUnknown);
}

std::string SimRvnq::serviceText() const {
    char line[160];
    std::snprintf(line, sizeof line, "RVN-Q simulator, firmware 1.0, serial %08u, entries %zu of %zu, keys %zu\n",
                  static_cast<unsigned>(options_.serial), entries_.size(), kMaxEntries,
                  keysByAddress_.size() + keysById_.size());
    return line;
}

// Settings that were not set are stored as nothing, so the defaults are filled in here: 1 for wmod
// and pito, 0 for the others.
std::string SimRvnq::statusText() const {
    auto or0 = [this](const char* name) {
        const std::string v = setting(name);
        return v.empty() ? std::string("0") : v;
    };
    return "wmod=" + (setting("wmod").empty() ? std::string("1") : setting("wmod")) + " nrol=" + or0("nrol") +
           " wwrk=" + or0("wwrk") + " rssi=" + or0("rssi") + " tmst=" + or0("tmst") + " rtra=" + or0("rtra") +
           " pito=" + (setting("pito").empty() ? std::string("1") : setting("pito")) + "\n";
}

// ---- relaying

void SimRvnq::startRelaying(std::int64_t atUs) {
    relayStartUs_ = atUs;
    for (std::size_t i = 0; i < meters_.size(); ++i) nextSendUs_[i] = atUs + meters_[i].firstMs * 1000LL;
    // The pieces move out of scriptPieces_, so switching relaying off and on again does not repeat
    // them. With a gap of 50 ms the first goes out 50 ms after the start, the second after 100 ms.
    scripted_.clear();
    for (std::size_t i = 0; i < scriptPieces_.size(); ++i)
        scripted_.push_back({atUs + static_cast<std::int64_t>(i + 1) * scriptGapMs_ * 1000LL, scriptPieces_[i]});
    scriptPieces_.clear();
}

void SimRvnq::emit(std::size_t index, std::int64_t atUs) {
    const RadioMeter& meter = meters_[index];
    // At least 1 ms ahead, or a period of 0 would keep advance in its loop for good.
    nextSendUs_[index] = atUs + std::max(1, meter.periodMs) * 1000LL;
    // The program ends a relayed telegram at the first 16 after its L field's reach, so the
    // receiver's own bytes there never hold one: an access number whose cipher text ends in 16
    // is passed over, a plain telegram gets a fill byte, and the RSSI and time stamp skip it.
    common::Bytes telegram;
    // The access number is one byte, so 256 attempts try each value once; if all of them end in
    // 16, the last telegram goes out as it is. The fill byte of a plain telegram is counted in its
    // L field.
    for (int attempt = 0; attempt < 256; ++attempt) {
        telegram = radioTelegram(meter, access_[index]++);
        if (telegram.back() != kEnd) break;
        if (!meter.key) {
            telegram.push_back(0x2F);
            ++telegram[0];
            break;
        }
    }
    std::optional<std::uint8_t> rssi;
    if (setting("rssi") == "1") rssi = meter.rssi == kEnd ? kEnd + 1 : meter.rssi;
    std::optional<std::uint32_t> stamp;
    if (setting("tmst") == "1") {
        // Seconds since relaying started. 22 is 0x16 and goes out as 23; 5632 is 0x1600 and moves
        // on to 5888, 0x1700, because the values between keep 16 in the second byte.
        auto seconds = static_cast<std::uint32_t>((atUs - relayStartUs_) / 1'000'000);
        auto holdsEnd = [](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                if (((v >> (8 * i)) & 0xFF) == kEnd) return true;
            return false;
        };
        while (holdsEnd(seconds)) ++seconds;
        stamp = seconds;
    }
    putOnLine(relayedFrame(telegram, rssi, stamp), atUs);
}

// Uses the same rawPart as the splitter, so the bytes hidden are the ones counted as raw: "set
// encr=5," and its key show as "set encr=5,**". Other bytes outside printable ASCII appear in hex.
std::string SimRvnq::maskedCommand(const common::Bytes& command) {
    std::string out;
    const auto raw = rawPart(command);
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (raw && i >= raw->first && i < raw->first + raw->second) {
            if (i == raw->first) out += "**";
            continue;
        }
        const std::uint8_t b = command[i];
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace sim
