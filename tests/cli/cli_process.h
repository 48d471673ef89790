/*
 * Starts a program with fork and exec, feeds it standard input from a file and collects what it
 * prints through a pipe. The one-shot helpers drain standard output to its end, then wait for the
 * exit status, then read the error file, and that order matters. Tests that must act while the
 * program runs hold the process object themselves and take lines one at a time. Each process keeps
 * its files in a temporary folder that disappears with it, so error text has to be fetched before
 * then.
 */
#pragma once
// tovikset-cli run as a user runs it: a child process with its standard output read line by
// line, its standard error kept in a file, a Ctrl+C on demand and its exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clitest {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string kCli = TOVIKSET_BINARY_DIR "/tools/tovikset-cli";
const std::string kDecode = TOVIKSET_BINARY_DIR "/tools/tovikset-decode";

// A fresh folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so it needs a writable string; if it fails, path_
        // stays empty and the destructor removes nothing.
        std::string pattern = (fs::temp_directory_path() / "tovikset-cli-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path p = path_ / name;
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a child can open it.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

private:
    fs::path path_;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Process {
public:
    // `input`: standard input's text (empty: /dev/null).
    Process(const std::string& binary, const std::vector<std::string>& args, const std::string& input = "")
        : err_(folder_.path() / "stderr.txt") {
        const std::string in = input.empty() ? "/dev/null" : folder_.write("stdin.txt", input);
        int out[2];
        if (::pipe(out) != 0) return;
        // Built before the fork; the pointers borrow from binary and args, which outlive the exec.
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int i = ::open(in.c_str(), O_RDONLY);
            if (e >= 0) ::dup2(e, STDERR_FILENO);
            if (i >= 0) ::dup2(i, STDIN_FILENO);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // A copy would kill the same child and close the same descriptor a second time.
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The next line of standard output without its end; nullopt at its end or after `limit`.
    std::optional<std::string> line(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = Clock::now() + limit;
        for (;;) {
            // Buffered lines are handed out before the deadline is checked: if one read brings
            // "a\nb\n", the second call returns "b" without polling, even with a limit of zero or
            // less.
            const auto nl = pending_.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return l;
            }
            if (closed_ || Clock::now() >= end) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // Waits at most 50 ms at a time so that the loop gets back to the deadline check while
            // the child is silent.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const auto n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                closed_ = true;
            else
                pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::vector<std::string> remainingLines(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        std::vector<std::string> lines;
        const auto end = Clock::now() + limit;
        // All lines share one deadline: each call gets only the time that is left.
        while (auto l = line(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
            lines.push_back(*l);
        return lines;
    }
    void interrupt() { ::kill(pid_, SIGINT); }
    // The exit status once the process has ended (-1 when it did not end in time, or by a signal).
    int exitStatus(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped here, so the destructor must no longer signal or wait for
                // that pid.
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string errorText() const { return readFile(err_); }

private:
    // Declared before err_, whose initializer uses its path; it is also destroyed after the
    // destructor's body has ended the child.
    TempFolder folder_;
    fs::path err_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool closed_ = false;
    std::string pending_;
};

struct Run {
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
};

// Runs the program to its end.
inline Run run(const std::string& binary, const std::vector<std::string>& args,
               const std::string& input = "") {
    Process p(binary, args, input);
    Run r;
    // Drained before waiting: a child blocked on a full pipe would never exit.
    r.lines = p.remainingLines();
    r.exitCode = p.exitStatus();
    r.errors = p.errorText();
    return r;
}

inline Run runCli(const std::vector<std::string>& args) {
    return run(kCli, args);
}

}  // namespace clitest
