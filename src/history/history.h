#pragma once
// The readings history: every reading the program decodes, kept in an SQLite database
// (readings.sqlite in the data folder) with its decoded records, for the "Get Readings" page and
// the command line's history. Keys are never stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "mbus/reply.h"

namespace history {

inline constexpr const char* kFileName = "readings.sqlite";

// One decoded record of a reading.
struct RecordValue {
    std::uint8_t function = 0;  // DIF bits 5..4: 0 instantaneous, 1 maximum, 2 minimum, 3 error state
    std::uint64_t storage = 0;
    std::uint32_t tariff = 0;
    std::uint32_t subunit = 0;
    std::string unit;              // as the record list shows it
    std::string quantity;          // "Volume", "Energy", ...
    std::optional<double> number;  // the scaled value; none for dates, texts and hex forms
    std::string text;              // the value as shown

    bool operator==(const RecordValue&) const = default;
};

// One reading: the meter-table cells it wrote and where it came from.
struct Reading {
    std::int64_t rowId = 0;  // set by the database
    std::string id;          // the meter's ID as the table shows it
    std::string manufacturer;
    std::string medium;
    std::int64_t timeMs = 0;  // UTC, milliseconds since 1970
    std::string value;        // the table's Value, Unit and Status cells
    std::string unit;
    std::string status;
    std::optional<double> number;  // Value as a number, when it is one
    std::string link;              // the link it came through ("COM1", "gateway 1.2.3.4", ...)
    int address = -1;              // the primary address of the reply (A field)
    std::vector<RecordValue> records;

    bool operator==(const Reading&) const = default;
};

// The reading a decoded reply makes (pure). `reply` is the telegram that was decoded.
Reading readingOf(const common::Bytes& reply, const mbus::DecodedTelegram& decoded, std::int64_t timeMs,
                  std::string link);

// A reading's time as ISO 8601 UTC with milliseconds: "2026-12-20T10:30:15.000Z".
std::string utcText(std::int64_t timeMs);
// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", UTC, with or without a final "Z", as
// milliseconds since 1970; nullopt for anything else (an impossible date included).
std::optional<std::int64_t> parseUtcTime(std::string_view text);

// Which series of a meter a plot shows: the table's Value, or one record.
struct Series {
    bool tableValue = true;  // the reading's Value; the fields below pick a record otherwise
    std::uint8_t function = 0;
    std::uint64_t storage = 0;
    std::uint32_t tariff = 0;
    std::uint32_t subunit = 0;
    std::string unit;
    std::string quantity;
    // The how-many-th record of these fields in a reading, from 0: a telegram may hold two alike
    // (a value and a maker's variant of it).
    std::uint32_t occurrence = 0;

    bool operator==(const Series&) const = default;
};

struct MeterSummary {
    std::string id;
    std::string manufacturer;
    std::string medium;
    std::int64_t readings = 0;
    std::int64_t lastMs = 0;
};

struct Point {
    std::int64_t timeMs = 0;
    double value = 0;

    bool operator==(const Point&) const = default;
};

// What went wrong, as one line for the event log.
using Report = std::function<void(const std::string& line)>;

// One connection. Not shared between threads; every thread opens its own.
class Database {
public:
    struct Options {
        int busyTimeoutMs = 10000;  // another writer holding the lock is waited for this long
        std::string vfs;            // SQLite's VFS by name; empty for the default
        // PRAGMA quick_check at the open reads the whole file (about 3 ms a megabyte); a reader
        // beside the program's own writer, which checks it, may leave it out.
        bool check = true;
    };

    // Opens or creates the database at `path`. A file that is not a database or is damaged is
    // renamed aside (never deleted), reported, and a new one started. Null when no database can
    // be opened at all (reported).
    static std::unique_ptr<Database> open(const std::string& path, const Report& report, Options options);
    static std::unique_ptr<Database> open(const std::string& path, const Report& report) {
        return open(path, report, Options{});
    }
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    static int schemaVersion();  // of the schema this program writes

    // Stores the readings in one transaction: all or none. False with `error` set on failure.
    bool store(std::vector<Reading>& readings, std::string* error = nullptr);

    std::vector<MeterSummary> meters();
    std::int64_t readingCount(std::string_view id);
    // A page of one meter's readings, newest first, records included.
    std::vector<Reading> readings(std::string_view id, std::int64_t offset, int limit);
    // One meter's readings from `sinceMs` on, oldest first, handed out one at a time.
    void forEachSince(std::string_view id, std::int64_t sinceMs, const std::function<void(const Reading&)>& each);
    // The series a meter's readings hold, the table's Value first.
    std::vector<Series> series(std::string_view id);
    // The series' numbers between the two times, at most about `maxPoints` of them (a longer
    // stretch is thinned to each interval's first, lowest and highest values).
    std::vector<Point> points(std::string_view id, const Series& series, std::int64_t fromMs, std::int64_t toMs,
                              int maxPoints);
    // Removes a meter's history; the number of readings removed, -1 on failure.
    std::int64_t deleteMeter(std::string_view id);
    // Removes the readings older than `cutoffMs`; the number removed, -1 on failure.
    std::int64_t deleteOlderThan(std::int64_t cutoffMs);

    // SQLite's result code of the last store or delete that failed (SQLITE_BUSY, SQLITE_FULL, ...).
    int lastErrorCode() const;

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Stores readings off the caller's thread: `add` only queues. Failures are reported once until a
// store succeeds again (a full disk gives one line and the reads go on); readings that could not
// be stored stay queued and are tried again.
class Writer {
public:
    // Readings waiting beyond this are not taken while the database fails (the newest are
    // dropped and counted); while it works, add waits for room instead.
    static constexpr std::size_t kQueueLimit = 10000;

    // `report` runs on the writer's thread: post its line to where the log lives.
    Writer(std::string path, Report report, Database::Options options = {});
    ~Writer();  // stores what is queued, then stops
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void add(Reading reading);
    // "Keep readings for N days": 0 keeps them for ever. Applied now and then once an hour.
    void setRetentionDays(int days);
    // The clock retention counts from (the one the readings' times come from); the system's UTC
    // time unless set. Called on the writer's thread.
    void setClock(std::function<std::int64_t()> utcMs);
    // Waits until everything added so far is stored or has failed (tests, before the program ends).
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace history
