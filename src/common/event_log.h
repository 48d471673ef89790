#pragma once
// The one thing pure code knows about the event log: it can append a line.
#include <string>
#include <vector>

namespace common {

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void append(std::string line) = 0;
    // False when appended lines are dropped anyway, so a caller may skip making costly ones.
    virtual bool keepsLines() const { return true; }
};

// Collects lines in memory; used by tools and by pure-code tests.
class LineLog : public EventLog {
public:
    void append(std::string line) override { lines.push_back(std::move(line)); }
    std::vector<std::string> lines;
};

// Drops every line.
class NullLog : public EventLog {
public:
    void append(std::string) override {}
    bool keepsLines() const override { return false; }
};

}  // namespace common
