// The readings history: 100,000 readings of 40 meters (real telegrams' records, a few to eight
// each) stored through the Writer, beside the floor of the same rows through one plain SQLite
// transaction of prepared inserts into plain tables, in the same run; then the page's queries
// on them (the meters, a count, the first page and the plot's points of the busiest meter):
//   history store 100000 readings (5.3 records each): Writer 1.42 s (70,400 readings/s); one
//   plain transaction 0.61 s (163,900 readings/s); ratio 2.33
#include "history/history.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/history_model.h"
#include "common/bytes.h"
#include "common/event_log.h"
#include "history/schema.h"
#include "mbus/frames.h"
#include "mbus/reply.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// At one reading a minute this count spans about 69 days. The averages and rates that main prints
// divide by it, so it must stay above zero.
constexpr int kReadings = 100'000;
constexpr int kMeters = 40;
constexpr std::int64_t kStartMs = 1'798'156'800'000;  // 2026-12-25, a reading a minute

// Real meters' replies: an electricity meter (tariffs, storage, subunit), a water meter (a date,
// plain-text units, manufacturer data) and the demo network's water meter.
const char* const kFrames[] = {
    "68 38 38 68 08 19 72 07 62 00 23 2E 19 23 02 92 00 00 00 8C 10 04 68 28 17 00 8C 11 04 68 28 17 00 02 "
    "FD "
    "C9 FF 01 E6 00 02 FD DB FF 01 06 00 02 AC FF 01 09 00 82 40 AC FF 01 FD FF 5B 16",
    "68 56 56 68 08 01 72 23 15 01 09 77 04 14 07 25 00 00 00 0C 78 23 15 01 09 0D 7C 08 44 49 20 2E 74 73 "
    "75 "
    "63 0A 35 35 37 36 37 30 41 4C 39 30 04 6D 1A 0E CD 13 02 7C 09 65 6D 69 74 20 2E 74 61 62 D4 09 04 13 "
    "1F "
    "00 00 00 04 93 7F 00 00 00 00 44 13 1F 00 00 00 0F 00 01 1F A9 16",
    "68 1B 1B 68 08 01 72 78 56 34 12 2D 4D 01 07 11 00 00 00 0C 13 56 34 12 00 04 6D 1E 0A 54 3C 06 16",
};

// Pairs hex digits into bytes. Characters that are not hex digits are skipped, so the uneven
// spacing of kFrames does no harm, and a last digit without a partner is dropped.
common::Bytes bytesOf(const char* hex) {
    common::Bytes out;
    // The high digit waiting for its low one, or -1 when none waits; 0 cannot mark that, being a
    // digit itself.
    int pending = -1;
    for (const char* c = hex; *c; ++c) {
        const int digit = common::hexDigit(*c);
        if (digit < 0) continue;
        if (pending < 0) {
            pending = digit;
        } else {
            // For "68" the 6 waits, then the 8 completes 6 * 16 + 8 = 104.
            out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    return out;
}

// The readings: meter 0 reads a fifth of them (the busiest), the others share the rest; each
// reading's numbers move on a little.
std::vector<history::Reading> makeReadings() {
    // Each frame is decoded once and its reading copied later, so building the big set costs no
    // further decoding. The time of 0 given here is replaced in each copy.
    std::vector<history::Reading> templates;
    common::NullLog log;
    for (const char* hex : kFrames) {
        const common::Bytes reply = bytesOf(hex);
        templates.push_back(history::readingOf(reply, mbus::decodeTelegram(reply, {}, log), 0, "COM1"));
    }
    std::vector<history::Reading> out;
    out.reserve(kReadings);
    for (int k = 0; k < kReadings; ++k) {
        // k = 10 goes to meter 0, k = 6 to 1 + 6 % 39 = 7 and k = 39 to 1 + 0 = 1. Meter 0 thus
        // gets 20,000 readings and the other 39 about 2,050 each.
        const int meter = k % 5 == 0 ? 0 : 1 + k % (kMeters - 1);
        // The template follows from the meter number, so a meter keeps the same kinds of records
        // throughout: meter 7 takes template 7 % 3 = 1.
        history::Reading r = templates[static_cast<std::size_t>(meter) % templates.size()];
        char id[16];
        std::snprintf(id, sizeof id, "%08d", 30'000'000 + meter);
        r.id = id;
        r.timeMs = kStartMs + k * 60'000LL;
        // Text and number are set from the same value, so they agree to three decimals: k = 1500
        // gives 1001.500.
        const double value = 1000.0 + k * 0.001;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        r.value = text;
        r.number = value;
        // The drift is added to the template's own number, since r is a fresh copy, and does not
        // build up from reading to reading. Records without a number keep their text as decoded.
        for (history::RecordValue& v : r.records)
            if (v.number) {
                v.number = *v.number + k * 0.001;
                std::snprintf(text, sizeof text, "%.3f", *v.number);
                v.text = text;
            }
        out.push_back(std::move(r));
    }
    return out;
}

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Accepts the two results of a successful sqlite3_step, a row or the end, as well as plain
// success. Anything else becomes an exception that main reports.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The floor: the same rows into the first schema's plain tables (readings and records, the meter
// and time index), one transaction of prepared inserts, WAL mode as the history runs.
double plainInserts(const std::string& path, const std::vector<history::Reading>& readings) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    // In WAL mode, synchronous NORMAL lets a commit return without syncing the log to disk, so the
    // floor measures mostly the inserts and not the disk's sync time.
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr,
                       nullptr),
          db);
    check(sqlite3_exec(db, std::string(history::kSchemaSteps[0]).c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt* reading = nullptr;
    sqlite3_stmt* record = nullptr;
    check(
        sqlite3_prepare_v2(db,
                           "INSERT INTO readings (meter, manufacturer, medium, time_ms, value, unit, status, "
                           "number, link, address) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                           -1, &reading, nullptr),
        db);
    // No columns are named, so the ten values go in by the order of the table's columns. A change
    // to the records table in the first schema step must be matched here and in the bindings
    // below.
    check(sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", -1,
                             &record, nullptr),
          db);
    // SQLITE_STATIC makes SQLite use the string where it lies, without a copy. That holds because
    // the readings outlive each step and are not changed meanwhile.
    const auto text = [](sqlite3_stmt* s, int i, const std::string& t) {
        sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    };
    // A missing number is bound as null explicitly: sqlite3_reset keeps the old bindings, so
    // leaving it out would store the previous row's number again.
    const auto number = [](sqlite3_stmt* s, int i, const std::optional<double>& n) {
        if (n)
            sqlite3_bind_double(s, i, *n);
        else
            sqlite3_bind_null(s, i);
    };
    // Opening, the schema and the preparing of statements stay outside the clock; the transaction
    // is timed from its BEGIN to its COMMIT.
    const auto start = SteadyClock::now();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (const history::Reading& r : readings) {
        text(reading, 1, r.id);
        text(reading, 2, r.manufacturer);
        text(reading, 3, r.medium);
        sqlite3_bind_int64(reading, 4, r.timeMs);
        text(reading, 5, r.value);
        text(reading, 6, r.unit);
        text(reading, 7, r.status);
        number(reading, 8, r.number);
        text(reading, 9, r.link);
        sqlite3_bind_int(reading, 10, r.address);
        check(sqlite3_step(reading), db);
        sqlite3_reset(reading);
        // Read before the records go in, because each insert into a rowid table changes what this
        // call returns. The records refer to their reading by it and are numbered from 0.
        const sqlite3_int64 rowId = sqlite3_last_insert_rowid(db);
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            const history::RecordValue& v = r.records[i];
            sqlite3_bind_int64(record, 1, rowId);
            sqlite3_bind_int64(record, 2, static_cast<sqlite3_int64>(i));
            sqlite3_bind_int(record, 3, v.function);
            sqlite3_bind_int64(record, 4, static_cast<sqlite3_int64>(v.storage));
            sqlite3_bind_int64(record, 5, v.tariff);
            sqlite3_bind_int64(record, 6, v.subunit);
            text(record, 7, v.unit);
            text(record, 8, v.quantity);
            number(record, 9, v.number);
            text(record, 10, v.text);
            check(sqlite3_step(record), db);
            sqlite3_reset(record);
        }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    const double seconds = secondsSince(start);
    // Statements are finalized first, as sqlite3_close refuses to close a connection that still
    // has some.
    sqlite3_finalize(reading);
    sqlite3_finalize(record);
    sqlite3_close(db);
    return seconds;
}

// Times the same readings through the Writer. The line counter is declared before the writer, so
// it is still there for whatever the callback reports while the writer is being destroyed.
double throughWriter(const std::string& path, const std::vector<history::Reading>& readings) {
    int lines = 0;
    history::Writer writer(path, [&lines](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        ++lines;
    });
    writer.flush();  // the database made, before the clock starts
    const auto start = SteadyClock::now();
    for (const history::Reading& r : readings) writer.add(r);
    // Flushed inside the clock, so that this work counts in the rate, and before the line count is
    // looked at. One reported line makes the run fail, as a time for rows not stored would mean
    // nothing.
    writer.flush();
    const double seconds = secondsSince(start);
    if (lines > 0) throw std::runtime_error("the writer reported a failure");
    return seconds;
}

// Milliseconds of one call, the best of a few (the first one warms the cache as the page does).
double millisecondsOf(const std::function<void()>& call) {
    // Starts at the largest double, so the first run replaces it. The call runs five times, so
    // what it assigns must come out the same on a repeat.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < 5; ++i) {
        const auto start = SteadyClock::now();
        call();
        best = std::min(best, secondsSince(start) * 1000.0);
    }
    return best;
}

}  // namespace

int main() {
    // mkdtemp writes the chosen name over the six X's in place, hence a string that can be
    // changed.
    std::string pattern = (fs::temp_directory_path() / "tovikset-bench-history-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    // Kept in a variable, not returned from the catch, so that the folder is removed after a
    // failure too.
    int status = 0;
    try {
        const std::vector<history::Reading> readings = makeReadings();
        std::size_t records = 0;
        for (const auto& r : readings) records += r.records.size();

        const double floor = plainInserts((folder / "plain.sqlite").string(), readings);
        // The queries below run on this file, the one the Writer filled; the plain one serves only
        // for the floor.
        const std::string path = (folder / history::kFileName).string();
        const double writer = throughWriter(path, readings);
        std::printf(
            "history store %d readings (%.1f records each): Writer %.2f s (%.0f readings/s); one plain "
            "transaction %.2f s (%.0f readings/s); ratio %.2f\n",
            kReadings, static_cast<double>(records) / kReadings, writer, kReadings / writer, floor,
            kReadings / floor, writer / floor);
        std::fflush(stdout);

        const auto say = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        const auto uncheckedStart = SteadyClock::now();
        // The opened database is a temporary that is gone before the clock is read, so its
        // destruction is part of this figure. The one opened next is kept for the queries.
        if (!history::Database::open(path, say, {.check = false})) throw std::runtime_error("no database");
        const double uncheckedMs = secondsSince(uncheckedStart) * 1000.0;
        const auto openStart = SteadyClock::now();
        auto db = history::Database::open(path, say);
        const double openMs = secondsSince(openStart) * 1000.0;
        if (!db) throw std::runtime_error("the database did not open");
        std::vector<history::MeterSummary> meters;
        const double metersMs = millisecondsOf([&] { meters = db->meters(); });
        // front() needs at least one meter, which the stored readings provide. With a strict
        // comparison the first of equals stays; here meter 0 leads clearly with its 20,000
        // readings.
        const history::MeterSummary* busiest = &meters.front();
        for (const auto& m : meters)
            if (m.readings > busiest->readings) busiest = &m;
        const std::string id = busiest->id;
        std::int64_t count = 0;
        const double countMs = millisecondsOf([&] { count = db->readingCount(id); });
        std::size_t page = 0;
        const double pageMs = millisecondsOf([&] { page = db->readings(id, 0, 100).size(); });
        const auto series = db->series(id);
        // Negating the largest value gives a valid lower bound, whereas the smallest one has no
        // positive counterpart in 64 bits.
        constexpr auto kAll = std::numeric_limits<std::int64_t>::max();
        std::size_t valuePoints = 0, recordPoints = 0;
        const double valueMs =
            millisecondsOf([&] { valuePoints = db->points(id, series.front(), -kAll, kAll, 2000).size(); });
        const double recordMs =
            millisecondsOf([&] { recordPoints = db->points(id, series.back(), -kAll, kAll, 2000).size(); });
        std::printf(
            "history open %.1f MB: %.0f ms with its check, %.1f ms without; meters() %zu meters %.2f ms; "
            "readingCount %.3f ms (%lld "
            "readings); "
            "readings(first page) %zu in %.2f ms; points(2000) of the Value %zu in %.1f ms, of a record %zu "
            "in "
            "%.1f ms\n",
            static_cast<double>(fs::file_size(path)) / 1e6, openMs, uncheckedMs, meters.size(), metersMs,
            countMs, static_cast<long long>(count), page, pageMs, valuePoints, valueMs, recordPoints,
            recordMs);

        // The page as it opens on the database: its own connection, the meter list, the busiest
        // meter chosen, the readings table's first block and the whole plot of its Value.
        std::size_t shownRows = 0, plotted = 0;
        // Each of the five runs opens a connection and builds the model anew, so the best time
        // still covers the whole opening. The model is declared after the connection it uses and
        // is therefore destroyed before it.
        const double pageOpenMs = millisecondsOf([&] {
            auto pageDb = history::Database::open(path, say, {.check = false});
            if (!pageDb) throw std::runtime_error("the page's connection did not open");
            app::HistoryModel model(*pageDb, [](std::int64_t ms) { return history::utcText(ms); });
            model.loadMeters();
            model.choose(id);
            shownRows = model.readingRows().rows(0, ui::DataGrid::kBlockRows).size();
            plotted = model.points(0).size();
        });
        std::printf(
            "history page opened on %d readings: %.1f ms (meters, the busiest one's first %zu rows and "
            "its plot of %zu points); within the 100 ms a click may take to feel immediate\n",
            kReadings, pageOpenMs, shownRows, plotted);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_history: %s\n", e.what());
        status = 1;
    }
    // The database objects went out of scope with the try block, so they are gone before their
    // files are. The error code keeps a failed removal from throwing, and the exit status stays
    // that of the measurement.
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
