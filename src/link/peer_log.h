#pragma once
// The event log as one peer's connection writes to it. A peer decides how often its packets
// fail, so each kind of line it causes is written at most kPerSecond times a second; what is left
// out is counted in one line when that second is over (or when the connection ends).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/event_log.h"
#include "platform/scheduler.h"

namespace links {

class PeerLog : public common::EventLog {
public:
    static constexpr int kPerSecond = 10;
    static constexpr std::int64_t kWindowMs = 1000;

    PeerLog(common::EventLog& log, platform::Scheduler& scheduler);
    PeerLog(const PeerLog&) = delete;
    PeerLog& operator=(const PeerLog&) = delete;

    // The line's kind is its text with every run of digits as one '#', so "Wrong byte count in
    // the telegram, 310" and "..., 600" are one kind.
    void append(std::string line) override;
    bool keepsLines() const override { return log_.keepsLines(); }
    // An explicit kind ("Packet: "), for lines that begin with the peer's bytes.
    void append(std::string_view kind, std::string line);
    // Writes what was left out so far; the next lines start afresh (a new connection).
    void flush();

    // "... 25 more lines "Packet" left out": the kind as its first line read, without the number
    // it may end with.
    static std::string leftOutLine(std::string_view firstLine, std::size_t count);

private:
    struct Kind {
        std::string key;
        std::string shown;  // the first line of the kind
        std::int64_t windowStart = 0;
        int written = 0;
        std::size_t leftOut = 0;
    };
    void write(std::string_view kindKey, std::string shown, std::string line);

    struct Kinds {
        common::EventLog& log;
        std::vector<Kind> rows;
        void writeLeftOut(Kind& kind);
    };

    common::EventLog& log_;
    platform::Scheduler& scheduler_;
    // Shared with the delayed writes of the counts, which find it gone after the connection's end.
    std::shared_ptr<Kinds> kinds_;
};

}  // namespace links
