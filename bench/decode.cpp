// Reply decoding and frame handling throughput. Uses the valid data frames of the shared
// telegram corpus when it sits next to the source tree (or in TOVIKSET_CORPUS), else a few
// telegrams of its own. Reports telegrams per second for the table decode and the full read,
// and heap allocations per telegram counted by the replaced global operator new below. Run
// under callgrind, it also prints the instructions per telegram of each decode case.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <unistd.h>
#include <valgrind/callgrind.h>
#define TOVIKSET_CALLGRIND 1
#endif

#include "common/bytes.h"
#include "common/event_log.h"
#include "mbus/frames.h"
#include "mbus/reply.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// The replacements pair malloc with free; gcc sees the builtin new behind them and would warn.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

std::vector<common::Bytes> builtInTelegrams() {
    const std::vector<std::string> hex = {
        "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 16",
        "68 1F 1F 68 08 02 72 78 56 34 12 24 40 01 07 55 00 00 00 03 13 15 31 00 DA 02 3B 13 01 8B 60 04 37 "
        "18 02 18 16",
        "68 40 40 68 08 01 72 58 20 08 12 E2 30 40 03 40 00 00 00 2F 2F 4C 13 92 40 83 10 46 6D 00 00 08 16 "
        "27 00 0D 78 "
        "11 34 31 38 35 30 32 38 30 32 31 39 35 37 31 30 30 47 89 40 FD 1A 01 01 FD 17 00 01 FD 67 0F 38 16",
    };
    std::vector<common::Bytes> out;
    for (const auto& line : hex) {
        common::Bytes bytes;
        std::istringstream in(line);
        for (std::string token; in >> token;)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
        out.push_back(std::move(bytes));
    }
    return out;
}

std::vector<common::Bytes> corpusTelegrams() {
    fs::path dir = fs::path(TOVIKSET_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (const char* env = std::getenv("TOVIKSET_CORPUS"); env && *env) dir = env;
    std::vector<common::Bytes> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir / "frames", ec)) {
        if (entry.path().extension() != ".hex") continue;
        std::ifstream in(entry.path());
        common::Bytes bytes;
        bool good = true;
        for (std::string token; in >> token;) {
            if (token.size() != 2) {
                good = false;
                break;
            }
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
        }
        if (good) out.push_back(std::move(bytes));
    }
    // Only the data frames a meter would send: a valid CI 0x72 long frame with the fixed header.
    std::erase_if(out, [](const common::Bytes& bytes) {
        common::NullLog log;
        return bytes.size() < 7 || bytes[6] != 0x72 || !mbus::decodeTelegram(bytes, mbus::DecodeOptions{}, log).ok;
    });
    return out.empty() ? builtInTelegrams() : out;
}

const std::vector<common::Bytes>& telegrams() {
    static const std::vector<common::Bytes> all = corpusTelegrams();
    return all;
}

// The code before the decoder rework on the corpus, on the machine of the README's figures: the
// "x before" counter divides this run's rate by it (meaningful on that machine, and on the corpus).
// That code always built the "Respond: " line.
constexpr double kBeforeTable = 54600;
constexpr double kBeforeFullRead = 35900;

// The full read with its "Respond: " line may cost this many instructions per telegram: a fifth of
// what the C library we were measured against costs (we were 4.25 times faster at 35,600).
constexpr double kFullReadInstructionLimit = 30000;

// Takes lines as the event log panel does, each moved in, the oldest dropped: a decode then
// pays for the lines it makes, and nothing for a view.
class PanelLog : public common::EventLog {
public:
    void append(std::string line) override { lines_[next_++ % lines_.size()] = std::move(line); }

private:
    std::array<std::string, 64> lines_;
    std::size_t next_ = 0;
};

enum class Case { Table, FullRead, FullReadNullLog };

void decodeCorpus(const std::vector<common::Bytes>& all, const mbus::DecodeOptions& options,
                  common::EventLog& log) {
    for (const auto& reply : all) benchmark::DoNotOptimize(mbus::decodeTelegram(reply, options, log));
}

#ifdef TOVIKSET_CALLGRIND
// Instructions of `rounds` decodes of the corpus as callgrind counted them: its costs are zeroed,
// the decodes run, and the dump they make (callgrind.out.<pid>.<n> in the working folder, where
// callgrind writes by default) is read back. nullopt when not under callgrind or no dump is found.
std::optional<double> callgrindInstructions(const std::vector<common::Bytes>& all,
                                            const mbus::DecodeOptions& options, common::EventLog& log,
                                            int rounds, const std::string& what) {
    if (!RUNNING_ON_VALGRIND) return std::nullopt;
    static int dumps = 0;
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < rounds; ++i) decodeCorpus(all, options, log);
    CALLGRIND_DUMP_STATS_AT(what.c_str());
    const std::string file = "callgrind.out." + std::to_string(getpid()) + "." + std::to_string(++dumps);
    std::ifstream in(file);
    // The dump names its trigger and its events ("events: Ir ..."), then their totals ("summary: ").
    bool ours = false;
    std::size_t irColumn = 0;
    bool haveEvents = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "desc: Trigger: Client Request: " + what) ours = true;
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "events:") {
            for (std::string event; fields >> event && event != "Ir";) ++irColumn;
            haveEvents = true;
        } else if ((key == "summary:" || key == "totals:") && ours && haveEvents) {
            double value = 0;
            for (std::size_t i = 0; i <= irColumn; ++i)
                if (!(fields >> value)) return std::nullopt;
            return value > 0 ? std::optional<double>(value) : std::nullopt;
        }
    }
    std::fprintf(stderr, "bench_decode: no callgrind dump %s (run callgrind with its default output file)\n",
                 file.c_str());
    return std::nullopt;
}
#endif

void decodeAll(benchmark::State& state, Case which) {
    const auto& all = telegrams();
    mbus::DecodeOptions options;
    options.fullRead = which != Case::Table;
    options.timeText = "12:00:00";
    options.dateText = "01.01.2025";
    common::NullLog nullLog;
    PanelLog panelLog;
    common::EventLog& log = which == Case::FullRead ? static_cast<common::EventLog&>(panelLog) : nullLog;
#ifdef TOVIKSET_CALLGRIND
    // Measured once per case, after a warm-up round (lazy binding, first allocations).
    static std::map<Case, std::optional<double>> instructions;
    if (RUNNING_ON_VALGRIND && !instructions.contains(which)) {
        decodeCorpus(all, options, log);
        constexpr int kRounds = 4;
        const std::string what = "decode case " + std::to_string(static_cast<int>(which));
        auto& perTelegram = instructions[which];
        if (const auto total = callgrindInstructions(all, options, log, kRounds, what))
            perTelegram = *total / (kRounds * static_cast<double>(all.size()));
        if (perTelegram && which == Case::FullRead) {
            std::printf("full read with the Respond line: %.0f instructions per telegram (limit %.0f, a fifth "
                        "of the C library's)\n",
                        *perTelegram, kFullReadInstructionLimit);
            std::fflush(stdout);
        }
    }
    if (const auto found = instructions.find(which); found != instructions.end() && found->second)
        state.counters["instr/telegram"] = *found->second;
#endif
    const std::uint64_t allocatedBefore = allocations.load(std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) decodeCorpus(all, options, log);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double telegrams = static_cast<double>(state.iterations() * all.size());
    state.counters["telegrams/s"] = benchmark::Counter(telegrams, benchmark::Counter::kIsRate);
    const double baseline = which == Case::Table ? kBeforeTable : kBeforeFullRead;
    state.counters["x before"] = telegrams / elapsed.count() / baseline;
    state.counters["allocs/telegram"] =
        static_cast<double>(allocations.load(std::memory_order_relaxed) - allocatedBefore) / telegrams;
    state.SetLabel(std::to_string(all.size()) + " telegrams; before: " + std::to_string(int(baseline)) + "/s");
}

void BM_DecodeTelegram(benchmark::State& state) {
    decodeAll(state, Case::Table);
}
// The figure that counts: a full read as the program makes it, "Respond: " line included.
void BM_DecodeTelegramFullRead(benchmark::State& state) {
    decodeAll(state, Case::FullRead);
}
// The same with a log that drops lines, so the line is never made.
void BM_DecodeTelegramFullReadNullLog(benchmark::State& state) {
    decodeAll(state, Case::FullReadNullLog);
}

// Build a long frame of the given user-data size and check it as a reply would be checked.
void BM_LongFrameBuildAndCheck(benchmark::State& state) {
    common::Bytes userData(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < userData.size(); ++i) userData[i] = static_cast<std::uint8_t>(i * 7);
    common::NullLog log;
    for (auto _ : state) {
        const common::Bytes frame = mbus::longFrame(0x08, 5, 0x72, userData);
        benchmark::DoNotOptimize(mbus::checkLongFrame(frame, log));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ShortFrame(benchmark::State& state) {
    std::uint8_t address = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mbus::reqUd2(address++, false));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_DecodeTelegram);
BENCHMARK(BM_DecodeTelegramFullRead);
BENCHMARK(BM_DecodeTelegramFullReadNullLog);
BENCHMARK(BM_LongFrameBuildAndCheck)->Arg(12)->Arg(100)->Arg(252);
BENCHMARK(BM_ShortFrame);
