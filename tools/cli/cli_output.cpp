/*
 * Writes results, log lines and messages to C streams, with a progress line redrawn in place.
 * progressShown_ records whether that line is on the terminal, so other writers can erase it
 * first. CliLog feeds log lines to Output, passing those from other threads through the scheduler.
 */
#include "tools/cli/cli_output.h"

namespace cli {

void Output::clearProgress() {
    if (!progressShown_) return;
    std::fputs("\r\033[K", err_);
    progressShown_ = false;
}

void Output::result(const std::string& line, const char* ending) {
    // Standard output may be the terminal as well.
    clearProgress();
    std::fputs(line.c_str(), out_);
    std::fputs(ending, out_);
    std::fflush(out_);
}

void Output::logLine(const std::string& line) {
    if (!log_) return;
    // With a separate log file the progress line stays on screen.
    if (log_ == err_) clearProgress();
    std::fputs(line.c_str(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
}

void Output::message(const std::string& line) {
    clearProgress();
    std::fputs(line.c_str(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

void Output::progress(const std::string& line) {
    if (!progress_) return;
    std::fputs("\r\033[K", err_);
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
    progressShown_ = true;
}

void Output::endProgress(const std::string& summary) {
    if (!progress_) return;
    // Clearing also resets progressShown_, so later lines do not erase the summary.
    clearProgress();
    std::fputs(summary.c_str(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

CliLog::CliLog(Output& output, platform::Scheduler& scheduler)
    : output_(output), scheduler_(scheduler), uiThread_(std::this_thread::get_id()) {}

void CliLog::append(std::string line) {
    if (std::this_thread::get_id() == uiThread_) {
        write(std::move(line));
        return;
    }
    // The task captures this, so the log must outlive the queued lines.
    scheduler_.post([this, line = std::move(line)]() mutable { write(std::move(line)); });
}

void CliLog::write(std::string line) {
    output_.logLine(line);
    // During this call lastLine() still returns the previous line.
    if (seen) seen(line);
    last_ = std::move(line);
}

}  // namespace cli
