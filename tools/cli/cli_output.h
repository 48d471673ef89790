#pragma once
// Where tovikset-cli writes: meters on standard output, one line each, flushed at once; the event
// log on standard error, into a file, or nowhere; a progress line on standard error while it is a
// terminal, cleared before every other line written there.
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/event_log.h"
#include "platform/scheduler.h"

namespace cli {

class Output {
public:
    // `log`: where the event log goes (stderr, a file, or nullptr for none).
    // `progress`: stderr is a terminal, so the progress line may be drawn.
    Output(std::FILE* out, std::FILE* err, std::FILE* log, bool progress)
        : out_(out), err_(err), log_(log), progress_(progress) {}

    // One line of the result (a meter, an answer) with its line end.
    void result(const std::string& line, const char* ending = "\n");
    void logLine(const std::string& line);
    // The program's own message (refusals, the summary after Ctrl+C): always on standard error.
    void message(const std::string& line);
    void progress(const std::string& line);
    // The last progress line stays as the run's summary.
    void endProgress(const std::string& summary);
    bool showsProgress() const { return progress_; }

private:
    void clearProgress();

    std::FILE* out_;
    std::FILE* err_;
    std::FILE* log_;
    bool progress_;
    bool progressShown_ = false;
};

// The event log of the command line: each line to the output, in order. Lines of the search worker
// are handed to the user-interface thread, as the window's log does, so they keep their order with
// the table writes.
class CliLog : public common::EventLog {
public:
    CliLog(Output& output, platform::Scheduler& scheduler);
    void append(std::string line) override;

    // Runs for every line, on the user-interface thread (counts for the progress line).
    std::function<void(const std::string&)> seen;
    // The line written last.
    const std::string& lastLine() const { return last_; }

private:
    void write(std::string line);

    Output& output_;
    platform::Scheduler& scheduler_;
    std::thread::id uiThread_;
    std::string last_;
};

// The decoder's lines for one reply: on to the event log, and kept for the reply's JSON object.
class DecodeLog : public common::EventLog {
public:
    explicit DecodeLog(common::EventLog& log) : log_(log) {}
    void append(std::string line) override {
        lines_.push_back(line);
        log_.append(std::move(line));
    }
    std::vector<std::string> take() { return std::exchange(lines_, {}); }

private:
    common::EventLog& log_;
    std::vector<std::string> lines_;
};

}  // namespace cli
