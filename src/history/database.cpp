/*
 * Keeps meter readings, their records and a summary per meter in one SQLite file. Database::open
 * creates or checks the file, puts a damaged one aside and brings the schema up to date; the
 * object it returns holds one connection and a slot for each prepared statement. store and the
 * delete methods work inside a write transaction and pass step results through done, which notes
 * the error code, before they commit or roll back. Reads step a Query over the same shared
 * statements and turn its rows into Reading, Series and Point values; long curves are then reduced
 * by thinned.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>

#include "history/history.h"
#include "history/lines.h"
#include "history/schema.h"

namespace history {

namespace {

namespace fs = std::filesystem;

// Every statement the database runs, prepared once per connection; values are always bound.
enum class Sql : std::size_t {
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through a batch.
    Begin,
    Commit,
    Rollback,
    InsertReading,
    CountMeterReading,
    FindSeries,
    InsertSeries,
    // Goes one way: store sets the flag, and no statement here clears it while the series exists.
    MarkSeriesNumber,
    InsertRecord,
    Meters,
    MeterCount,
    // Newest first; the id decides between readings of the same time, so that pages do not overlap
    // or swap rows.
    ReadingsPage,
    ReadingsSince,
    RecordsOf,
    // Lists just the series that have had a number, as a series of texts has nothing to plot.
    SeriesOf,
    LastUnit,
    ValuePoints,
    SeriesPoints,
    // Finds the records through the meter's series rows, so it has to run before
    // DeleteMeterSeries.
    DeleteMeterRecords,
    DeleteMeterReadings,
    DeleteMeterSeries,
    DeleteMeterSummary,
    // Strictly below the cutoff: a reading taken exactly at it stays. The rows come in no set
    // order, which is enough because the caller repeats until none are left.
    OldReadings,
    DeleteRecordsOf,
    DeleteReading,
    LowerMeterCount,
    // Looks at the whole table, not one meter, and relies on LowerMeterCount having brought the
    // counts down first.
    DeleteEmptyMeters,
    DeleteUnusedSeries,
    Count
};

// Indexed by the enumerators of Sql, so both lists must keep the same order. A string added in one
// place and its name in another would make each statement between them run under the wrong name.
constexpr std::array<std::string_view, static_cast<std::size_t>(Sql::Count)> kSql{
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "INSERT INTO readings (meter, manufacturer, medium, time_ms, value, unit, status, number, link, address) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
    // The meter's summary: the count, and the identity of its latest reading.
    "INSERT INTO meters (meter, manufacturer, medium, readings, last_ms) VALUES (?1, ?2, ?3, 1, ?4) "
    "ON CONFLICT (meter) DO UPDATE SET readings = readings + 1, "
    "manufacturer = CASE WHEN excluded.last_ms >= last_ms THEN excluded.manufacturer ELSE manufacturer END, "
    "medium = CASE WHEN excluded.last_ms >= last_ms THEN excluded.medium ELSE medium END, "
    "last_ms = max(last_ms, excluded.last_ms)",
    "SELECT id, has_number FROM series WHERE meter = ?1 AND function = ?2 AND storage = ?3 AND tariff = ?4 "
    "AND subunit = ?5 AND unit = ?6 AND quantity = ?7 AND occurrence = ?8",
    "INSERT INTO series (meter, function, storage, tariff, subunit, unit, quantity, occurrence, has_number) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
    "UPDATE series SET has_number = 1 WHERE id = ?1",
    "INSERT INTO records (reading, position, series, time_ms, number, text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "SELECT meter, manufacturer, medium, readings, last_ms FROM meters ORDER BY meter",
    "SELECT readings FROM meters WHERE meter = ?1",
    "SELECT id, meter, manufacturer, medium, time_ms, value, unit, status, number, link, address FROM "
    "readings "
    "WHERE meter = ?1 ORDER BY time_ms DESC, id DESC LIMIT ?2 OFFSET ?3",
    "SELECT id, meter, manufacturer, medium, time_ms, value, unit, status, number, link, address FROM "
    "readings "
    "WHERE meter = ?1 AND time_ms >= ?2 ORDER BY time_ms, id",
    "SELECT s.function, s.storage, s.tariff, s.subunit, s.unit, s.quantity, c.number, c.text "
    "FROM records c JOIN series s ON s.id = c.series WHERE c.reading = ?1 ORDER BY c.position",
    "SELECT function, storage, tariff, subunit, unit, quantity, occurrence FROM series WHERE meter = ?1 "
    "AND has_number ORDER BY id",
    "SELECT unit FROM readings WHERE meter = ?1 ORDER BY time_ms DESC, id DESC LIMIT 1",
    "SELECT time_ms, number FROM readings WHERE meter = ?1 AND time_ms BETWEEN ?2 AND ?3 "
    "AND number IS NOT NULL ORDER BY time_ms, id",
    "SELECT c.time_ms, c.number FROM records c WHERE c.series = (SELECT id FROM series WHERE meter = ?1 "
    "AND function = ?2 AND storage = ?3 AND tariff = ?4 AND subunit = ?5 AND unit = ?6 AND quantity = ?7 "
    "AND occurrence = ?8) AND c.time_ms BETWEEN ?9 AND ?10 AND c.number IS NOT NULL ORDER BY c.time_ms",
    "DELETE FROM records WHERE series IN (SELECT id FROM series WHERE meter = ?1)",
    "DELETE FROM readings WHERE meter = ?1",
    "DELETE FROM series WHERE meter = ?1",
    "DELETE FROM meters WHERE meter = ?1",
    "SELECT id, meter FROM readings WHERE time_ms < ?1 LIMIT ?2",
    "DELETE FROM records WHERE reading = ?1",
    "DELETE FROM readings WHERE id = ?1",
    "UPDATE meters SET readings = readings - ?2 WHERE meter = ?1",
    "DELETE FROM meters WHERE readings <= 0",
    "DELETE FROM series WHERE meter = ?1 AND NOT EXISTS (SELECT 1 FROM records WHERE records.series = "
    "series.id)",
};

// Readings removed by retention per transaction, so that other writers wait no longer than for
// a batch of readings.
constexpr int kDeleteChunk = 5000;

// A statement in use: bound, stepped, and reset when it goes out of scope (so a finished read
// holds no lock).
class Query {
public:
    // Borrows the statement; Impl owns and finalizes it. Two live queries of the same Sql value
    // would share one statement, and the end of the first would reset the other, so a query must
    // be finished before the same one is asked for again.
    explicit Query(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Query() {
        if (!stmt_) return;  // it did not prepare; its step said so
        sqlite3_reset(stmt_);
        // A reset keeps the bound values; without this the next use would start with the old ones,
        // and copied texts would stay in memory.
        sqlite3_clear_bindings(stmt_);
    }
    // A copy would reset the statement a second time while the other is still stepping it.
    // Impl::query can still return one by value, since the result is built in place.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy at once, so the text may go away before
        // the step.
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(int i, std::int64_t n) {
        sqlite3_bind_int64(stmt_, i, n);
        return *this;
    }
    Query& bind(int i, std::optional<double> n) {
        // A missing number and a NaN both become NULL; number() gives them back as no value, and
        // the queries for points leave them out.
        if (n && !std::isnan(*n))
            sqlite3_bind_double(stmt_, i, *n);
        else
            sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(stmt_); }

    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::optional<double> number(int col) const {
        // The type has to be asked first: sqlite3_column_double turns NULL into 0.0, which would
        // look like a real measurement.
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(stmt_, col);
    }
    std::string text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        // The length is asked after the text, since fetching the text may convert the column.
        // Building from pointer and length keeps zero bytes inside the text; NULL becomes an empty
        // string.
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

private:
    sqlite3_stmt* stmt_;
};

// The current time in UTC as eight digits, T, six digits and Z: 16 characters, without the colons
// that Windows forbids in file names.
std::string fileStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The two platforms take the arguments in opposite order.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// What tells one file from another that took its name meanwhile (a second program that found
// the same file damaged and has already started a new one).
struct FileState {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const FileState&) const = default;
};

// Uses the error_code overloads, so a missing or unreadable file does not throw. A missing file
// leaves the default state, and two such states compare equal.
FileState fileState(const std::string& path) {
    std::error_code ec;
    FileState s;
    s.exists = fs::is_regular_file(path, ec);
    if (!s.exists) return s;
    s.size = fs::file_size(path, ec);
    s.written = fs::last_write_time(path, ec);
    return s;
}

bool isDamage(int rc) {
    // The low byte is the primary code, the higher bits say more about it. SQLITE_CORRUPT_VTAB,
    // for example, is 267, and 267 & 0xFF is 11, SQLITE_CORRUPT.
    return (rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT;
}

std::string sqliteText(sqlite3* db, int rc) {
    // The connection's own message is more exact than the general text for rc, which serves when
    // there is no connection.
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return outsideText(message ? message : sqlite3_errstr(rc));
}

// Damaged lets open rename the file, Failed does not: a file that is merely locked or unreadable
// for now must stay where it is.
enum class Check { Fine, Damaged, Failed };

// PRAGMA quick_check: its first complaint, or SQLite's when the file is no database at all.
Check quickCheck(sqlite3* db, std::string& reason) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
    Check result = Check::Fine;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const std::string first = text ? text : "";
            // A sound database answers with the single row "ok"; otherwise the first row is the
            // first complaint.
            if (first != "ok") {
                reason = outsideText(first);
                result = Check::Damaged;
            }
            // A row is an answer, whether good or bad. Left at SQLITE_ROW, rc would count as a
            // failure below and overwrite the result.
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        // Read before sqlite3_finalize, while the connection still holds the error of this
        // statement.
        rc = sqlite3_extended_errcode(db);
        reason = sqliteText(db, rc);
        result = isDamage(rc) ? Check::Damaged : Check::Failed;
    }
    sqlite3_finalize(s);
    return result;
}

// The damaged file and its -wal and -shm beside it, under a name of their own. Empty when the
// file could not be renamed (`why` says why).
std::string renameAside(const std::string& path, std::string& why) {
    const std::string base = path + ".damaged-" + fileStamp();
    std::string aside = base;
    std::error_code ec;
    // Damage found twice within one second gives the same stamp, so the second file gets "-2", the
    // next "-3". The -wal name is tested too, because a rename could replace a log left by an
    // earlier file.
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = base + "-" + std::to_string(n);
    // The main file goes first: if it cannot be renamed, nothing has moved and the three files
    // still belong together.
    fs::rename(path, aside, ec);
    if (ec) {
        why = outsideText(ec.message());
        return {};
    }
    for (const char* companion : {"-wal", "-shm"})
        if (fs::exists(path + companion, ec)) fs::rename(path + companion, aside + companion, ec);
    return aside;
}

// What open does next: Done hands out the database, Newer and Failed both refuse it but with
// different messages.
enum class Migration { Done, Newer, Failed };

}  // namespace

// The connection and its statements. Slots start out empty and are filled by query at first use.
struct Database::Impl {
    sqlite3* db = nullptr;
    std::string path;
    // Set by done and exec on failure and not cleared by a later success.
    int lastError = SQLITE_OK;
    std::array<sqlite3_stmt*, static_cast<std::size_t>(Sql::Count)> statements{};

    ~Impl() {
        // Statements go before the connection, which sqlite3_close_v2 would otherwise keep alive
        // until the last of them is finalized. Empty slots and a connection that never opened are
        // accepted by both calls.
        for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }

    // The prepared statement; a statement that does not prepare (a damaged schema) gives an error
    // at its first step through an empty one.
    Query query(Sql which) {
        // A reference to the slot, so preparing through it also fills the cache. After a failure
        // the slot is empty again and the next use tries once more.
        sqlite3_stmt*& s = statements[static_cast<std::size_t>(which)];
        if (!s) {
            const std::string_view sql = kSql[static_cast<std::size_t>(which)];
            if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &s, nullptr) != SQLITE_OK) {
                sqlite3_finalize(s);
                s = nullptr;
            }
        }
        return Query(s);
    }

    // A statement that returns no rows: true when it ran.
    bool run(Sql which) {
        Query q = query(which);
        return done(q.step());
    }
    // Turns a step's result into success or failure and keeps the code for lastErrorCode.
    // SQLITE_ROW counts as success because the statement did run.
    bool done(int rc) {
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        // Stepping an empty statement gives just SQLITE_MISUSE; the reason it did not prepare is
        // still held by the connection.
        lastError = rc == SQLITE_MISUSE ? sqlite3_errcode(db) : rc;
        // A failure must not leave SQLITE_OK behind, or the caller would read it as no error.
        if (lastError == SQLITE_OK) lastError = SQLITE_ERROR;
        return false;
    }
    // Ends a write that failed; SQLite may have rolled it back itself already.
    void rollback() {
        // Autocommit is off exactly while a transaction is open. A ROLLBACK without one would
        // itself fail and replace the error text.
        if (!sqlite3_get_autocommit(db)) {
            Query q = query(Sql::Rollback);
            q.step();
        }
    }
    std::string errorText() const { return outsideText(sqlite3_errmsg(db)); }

    bool exec(const std::string& sql) {
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) lastError = sqlite3_extended_errcode(db);
        return rc == SQLITE_OK;
    }
    // Gives a value together with SQLITE_OK, or no value with the extended error code in rc.
    std::optional<std::int64_t> pragmaNumber(const char* sql, int* rc) {
        sqlite3_stmt* s = nullptr;
        *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::optional<std::int64_t> out;
        if (*rc == SQLITE_OK) {
            *rc = sqlite3_step(s);
            if (*rc == SQLITE_ROW) {
                out = sqlite3_column_int64(s, 0);
                *rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(s);
        if (*rc != SQLITE_OK) *rc = sqlite3_extended_errcode(db);
        return out;
    }

    // On return `found` holds the version last read from the file, which open names when the file
    // is too new.
    Migration migrate(std::int64_t& found, std::string& error);
    Reading readingAt(const Query& q);
    void addRecords(Reading& r);
};

// Brings the schema up to this program's version. The version is read again inside the write
// transaction: another program may have migrated the file meanwhile.
Migration Database::Impl::migrate(std::int64_t& found, std::string& error) {
    Impl& d = *this;
    int rc = SQLITE_OK;
    const auto version = d.pragmaNumber("PRAGMA user_version", &rc);
    if (!version) {
        error = sqliteText(d.db, rc);
        return Migration::Failed;
    }
    found = *version;
    // A newer program's file is left byte for byte as it is: not even its journal mode changes.
    if (found > kSchemaVersion) return Migration::Newer;
    // Readers never wait for the writer, and several writers take turns.
    d.exec("PRAGMA journal_mode = WAL");
    // Together with the journal mode this is set before BEGIN, since SQLite does not change either
    // inside a transaction.
    d.exec("PRAGMA synchronous = NORMAL");
    // The indexes of a long history stay in memory while batches go in.
    d.exec("PRAGMA cache_size = -8192");
    if (found == kSchemaVersion) return Migration::Done;
    if (!d.exec("BEGIN IMMEDIATE")) {
        error = d.errorText();
        return Migration::Failed;
    }
    const auto again = d.pragmaNumber("PRAGMA user_version", &rc);
    found = again.value_or(found);
    // If another program went past this version in the meantime, ok is false, no step runs, and
    // the rollback below ends in Newer.
    bool ok = again.has_value() && found <= kSchemaVersion;
    // Step v leads from version v to v + 1. Were kSchemaVersion 3 and the file at 1, steps 1 and 2
    // would run and user_version would become 2, then 3. The number is part of the transaction, so
    // a failed step takes it back along with the tables.
    for (std::int64_t v = found; ok && v < kSchemaVersion; ++v)
        ok = d.exec(std::string(kSchemaSteps[static_cast<std::size_t>(v)])) &&
             d.exec("PRAGMA user_version = " + std::to_string(v + 1));
    if (ok) ok = d.exec("COMMIT");
    if (!ok) {
        // Taken before the ROLLBACK, which would replace the message.
        error = d.errorText();
        d.exec("ROLLBACK");
        if (found > kSchemaVersion) return Migration::Newer;
        return Migration::Failed;
    }
    return Migration::Done;
}

// Reads the eleven columns by position. ReadingsPage and ReadingsSince select them in this same
// order, so a change to one has to be made in all three places. The records are left to
// addRecords.
Reading Database::Impl::readingAt(const Query& q) {
    Reading r;
    r.rowId = q.integer(0);
    r.id = q.text(1);
    r.manufacturer = q.text(2);
    r.medium = q.text(3);
    r.timeMs = q.integer(4);
    r.value = q.text(5);
    r.unit = q.text(6);
    r.status = q.text(7);
    r.number = q.number(8);
    r.link = q.text(9);
    r.address = static_cast<int>(q.integer(10));
    return r;
}

// Appends the records of the row named by r.rowId in their stored order; a reading that already
// had records would get them twice.
void Database::Impl::addRecords(Reading& r) {
    Query q = query(Sql::RecordsOf);
    q.bind(1, r.rowId);
    while (q.step() == SQLITE_ROW) {
        RecordValue v;
        v.function = static_cast<std::uint8_t>(q.integer(0));
        // SQLite integers are signed. store writes the same 64 bits as a signed number and this
        // cast takes them back: the highest storage number goes in as -1 and comes out unchanged.
        v.storage = static_cast<std::uint64_t>(q.integer(1));
        v.tariff = static_cast<std::uint32_t>(q.integer(2));
        v.subunit = static_cast<std::uint32_t>(q.integer(3));
        v.unit = q.text(4);
        v.quantity = q.text(5);
        v.number = q.number(6);
        v.text = q.text(7);
        r.records.push_back(std::move(v));
    }
}

namespace {

// Each interval's first, lowest and highest point, in time order, over intervals of equal time.
std::vector<Point> thinned(const std::vector<Point>& all, int maxPoints) {
    // Also returns for an empty list, because points has refused a maxPoints of zero or less;
    // front() and back() below therefore have a point to look at.
    if (static_cast<std::int64_t>(all.size()) <= maxPoints) return all;
    // Each interval gives up to three points, so a maxPoints of 300 makes 100 intervals.
    const std::uint64_t intervals = static_cast<std::uint64_t>(std::max(1, maxPoints / 3));
    const std::int64_t first = all.front().timeMs;
    // Unsigned: the span of any two times fits.
    const double span = static_cast<double>(static_cast<std::uint64_t>(all.back().timeMs - first)) + 1.0;
    std::vector<Point> out;
    out.reserve(intervals * 3);
    std::size_t start = 0;
    while (start < all.size()) {
        const auto intervalOf = [&](const Point& p) {
            const double at = static_cast<double>(static_cast<std::uint64_t>(p.timeMs - first));
            // With times 0 to 999 the span is 1000, and in 100 intervals the last point falls at
            // 99.9, interval 99. For very long spans the added 1.0 is lost in rounding and the
            // last point would come out at 100, hence the min.
            return std::min(intervals - 1,
                            static_cast<std::uint64_t>(at / span * static_cast<double>(intervals)));
        };
        const std::uint64_t interval = intervalOf(all[start]);
        // The points arrive sorted by time, so an interval is one unbroken run from start to end.
        // An interval without points yields nothing.
        std::size_t end = start, low = start, high = start;
        while (end < all.size() && intervalOf(all[end]) == interval) {
            // Strict comparisons keep the earliest of equal values.
            if (all[end].value < all[low].value) low = end;
            if (all[end].value > all[high].value) high = end;
            ++end;
        }
        std::array<std::size_t, 3> picked{start, low, high};
        // Sorted positions are in time order and put equal ones side by side, so that a point is
        // not written twice. Values 5, 2, 9, 4 at positions 10 to 13 pick 10, 11 and 12; a flat
        // run picks its first point once.
        std::sort(picked.begin(), picked.end());
        for (std::size_t i = 0; i < picked.size(); ++i)
            if (i == 0 || picked[i] != picked[i - 1]) out.push_back(all[picked[i]]);
        start = end;
    }
    return out;
}

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the pointer needs the complete Impl.
Database::~Database() = default;

int Database::schemaVersion() {
    return kSchemaVersion;
}

// Tries at most twice: the second round comes after a damaged file was moved away, by this program
// or another. A null result has been explained through `report`, if one was given.
std::unique_ptr<Database> Database::open(const std::string& path, const Report& report, Options options) {
    const auto say = [&report](const std::string& line) {
        if (report) report(std::string(kLinePrefix) + line);
    };
    const std::string file = outsideText(path);
    // A damaged file is renamed aside once; the new one must do.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto impl = std::make_unique<Impl>();
        impl->path = path;
        // Taken before the file is touched, to be compared after the check with what then stands
        // under this name.
        const FileState before = fileState(path);
        // The readings are the customer's, as the table files are: a new database is made for
        // its owner alone (SQLite's own files would be readable by everyone), and its -wal and
        // -shm files take its mode.
        if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
            ::close(fd);
        // One connection per thread: SQLite's own locking of a connection is not needed.
        const int rc = sqlite3_open_v2(path.c_str(), &impl->db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       options.vfs.empty() ? nullptr : options.vfs.c_str());
        // SQLite usually leaves a connection even when opening fails; its message is used here,
        // and the end of impl closes it.
        if (rc != SQLITE_OK) {
            say(file + " cannot be opened (" + sqliteText(impl->db, rc) + ")");
            return nullptr;
        }
        sqlite3_extended_result_codes(impl->db, 1);
        // A negative timeout is taken as zero: a locked file then fails at once instead of
        // waiting.
        sqlite3_busy_timeout(impl->db, std::max(0, options.busyTimeoutMs));

        std::string reason;
        const Check check = options.check ? quickCheck(impl->db, reason) : Check::Fine;
        if (check == Check::Failed) {
            say(file + " cannot be opened (" + reason + ")");
            return nullptr;
        }
        if (check == Check::Damaged) {
            // Closing must not write into the file it leaves: the file is then known unchanged.
            sqlite3_db_config(impl->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            // Closes the connection before the file is compared and renamed.
            impl.reset();
            if (attempt > 0) {
                say(file + " is damaged again (" + reason + "); it is not used");
                return nullptr;
            }
            // Another program may have renamed it and started a new file already: that one is
            // opened instead.
            if (fileState(path) != before) continue;
            std::string why;
            const std::string aside = renameAside(path, why);
            if (aside.empty()) {
                say(file + " is damaged (" + reason + ") and cannot be renamed (" + why +
                    "); it is not used");
                return nullptr;
            }
            say(file + " is damaged (" + reason + "); it was renamed to " + outsideText(aside) +
                " and a new one started");
            // The next round finds the name free, creates a new file and gives it the schema.
            continue;
        }

        std::int64_t found = 0;
        std::string error;
        switch (impl->migrate(found, error)) {
            case Migration::Done:
                return std::unique_ptr<Database>(new Database(std::move(impl)));
            case Migration::Newer:
                say(file + " was written by a newer version of the program (schema " + std::to_string(found) +
                    ", this one knows " + std::to_string(kSchemaVersion) +
                    "); it is not used and left as it is");
                return nullptr;
            case Migration::Failed:
                say(file + " cannot be prepared (" + error + ")");
                return nullptr;
        }
    }
    return nullptr;
}

// Worth reading after a call that reported failure: a later success does not reset it, and the
// plain reads do not set it.
int Database::lastErrorCode() const {
    return impl_->lastError;
}

// Stores the whole batch or nothing. On success each reading carries its new rowId; after a
// failure they are all 0, since rows given out before the rollback no longer exist. An empty batch
// succeeds without a transaction.
bool Database::store(std::vector<Reading>& readings, std::string* error) {
    Impl& d = *impl_;
    const auto fail = [&] {
        // The text is copied first, as the rollback runs a statement of its own and changes the
        // connection's message.
        if (error) *error = d.errorText();
        d.rollback();
        for (Reading& r : readings) r.rowId = 0;
        return false;
    };
    if (readings.empty()) return true;
    if (!d.run(Sql::Begin)) return fail();

    // A series' row, looked up once per transaction: while it is open no other writer can remove it.
    using SeriesKey = std::tuple<std::string_view, std::uint8_t, std::uint64_t, std::uint32_t, std::uint32_t,
                                 std::string_view, std::string_view, std::uint32_t>;
    // The value is the series id and whether it is already marked as having numbers. The keys are
    // views into `readings`, whose texts and records must not change while the map lives.
    std::map<SeriesKey, std::pair<std::int64_t, bool>> seriesIds;

    for (Reading& r : readings) {
        {
            Query q = d.query(Sql::InsertReading);
            q.bind(1, r.id).bind(2, r.manufacturer).bind(3, r.medium).bind(4, r.timeMs).bind(5, r.value);
            q.bind(6, r.unit)
                .bind(7, r.status)
                .bind(8, r.number)
                .bind(9, r.link)
                .bind(10, std::int64_t{r.address});
            if (!d.done(q.step())) return fail();
            // Read straight away: the inserts that follow for series and records replace this
            // number, and the records need it.
            r.rowId = sqlite3_last_insert_rowid(d.db);
        }
        {
            // Creates the summary with a count of 1 or adds 1 to it. With a last time of 2000, a
            // late reading of 1500 raises the count but leaves manufacturer, medium and time
            // alone; one of 2000 or later takes them over.
            Query q = d.query(Sql::CountMeterReading);
            q.bind(1, r.id).bind(2, r.manufacturer).bind(3, r.medium).bind(4, r.timeMs);
            if (!d.done(q.step())) return fail();
        }
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            const RecordValue& v = r.records[i];
            const auto alike = [&v](const RecordValue& o) {
                return o.function == v.function && o.storage == v.storage && o.tariff == v.tariff &&
                       o.subunit == v.subunit && o.unit == v.unit && o.quantity == v.quantity;
            };
            // Counts the earlier records of this reading with the same description, to keep
            // repeated ones apart. Alike records at positions 0, 2 and 5 get occurrences 0, 1 and
            // 2, so each continues its own series in the next reading, provided their order stays
            // the same.
            const auto occurrence = static_cast<std::uint32_t>(
                std::count_if(r.records.begin(), r.records.begin() + static_cast<std::ptrdiff_t>(i), alike));
            const SeriesKey key{r.id,      v.function, v.storage,  v.tariff,
                                v.subunit, v.unit,     v.quantity, occurrence};
            // FindSeries and InsertSeries number these eight parameters alike, so one function
            // serves both.
            const auto bindKey = [&](Query& q) {
                q.bind(1, r.id)
                    .bind(2, std::int64_t{v.function})
                    .bind(3, static_cast<std::int64_t>(v.storage));
                q.bind(4, std::int64_t{v.tariff})
                    .bind(5, std::int64_t{v.subunit})
                    .bind(6, v.unit)
                    .bind(7, v.quantity);
                q.bind(8, std::int64_t{occurrence});
            };
            auto known = seriesIds.find(key);
            if (known == seriesIds.end()) {
                Query find = d.query(Sql::FindSeries);
                bindKey(find);
                const int rc = find.step();
                if (rc == SQLITE_ROW) {
                    known = seriesIds.emplace(key, std::pair{find.integer(0), find.integer(1) != 0}).first;
                } else {
                    // SQLITE_DONE means there is no such series yet and the insert follows;
                    // anything else here is an error.
                    if (!d.done(rc)) return fail();
                    Query insert = d.query(Sql::InsertSeries);
                    bindKey(insert);
                    insert.bind(9, std::int64_t{v.number.has_value()});
                    if (!d.done(insert.step())) return fail();
                    known =
                        seriesIds
                            .emplace(key, std::pair{sqlite3_last_insert_rowid(d.db), v.number.has_value()})
                            .first;
                }
            }
            // A series that began with texts gets its first number, and from now on series() lists
            // it. The flag in the map saves repeating the update within the batch.
            if (v.number && !known->second.second) {
                Query mark = d.query(Sql::MarkSeriesNumber);
                mark.bind(1, known->second.first);
                if (!d.done(mark.step())) return fail();
                known->second.second = true;
            }
            Query q = d.query(Sql::InsertRecord);
            q.bind(1, r.rowId)
                .bind(2, static_cast<std::int64_t>(i))
                .bind(3, known->second.first)
                .bind(4, r.timeMs);
            q.bind(5, v.number).bind(6, v.text);
            if (!d.done(q.step())) return fail();
        }
    }
    // A commit that fails can leave the transaction open, so it too goes through fail.
    if (!d.run(Sql::Commit)) return fail();
    return true;
}

// A step that fails ends the loop just as the last row does, so the list holds what was read up to
// then. The other reads work the same way.
std::vector<MeterSummary> Database::meters() {
    std::vector<MeterSummary> out;
    Query q = impl_->query(Sql::Meters);
    while (q.step() == SQLITE_ROW)
        out.push_back({q.text(0), q.text(1), q.text(2), q.integer(3), q.integer(4)});
    return out;
}

// Taken from the summary that store and the deletes maintain, without counting rows. An unknown
// meter gives 0.
std::int64_t Database::readingCount(std::string_view id) {
    Query q = impl_->query(Sql::MeterCount);
    q.bind(1, id);
    return q.step() == SQLITE_ROW ? q.integer(0) : 0;
}

std::vector<Reading> Database::readings(std::string_view id, std::int64_t offset, int limit) {
    std::vector<Reading> out;
    // Has to be caught here: SQLite takes a negative LIMIT as no limit and would return the whole
    // history.
    if (limit <= 0) return out;
    {
        Query q = impl_->query(Sql::ReadingsPage);
        // An offset of 20 with a limit of 10 gives the 21st to the 30th newest reading.
        q.bind(1, id).bind(2, std::int64_t{limit}).bind(3, std::max<std::int64_t>(0, offset));
        while (q.step() == SQLITE_ROW) out.push_back(impl_->readingAt(q));
    }
    for (Reading& r : out) impl_->addRecords(r);
    return out;
}

void Database::forEachSince(std::string_view id, std::int64_t sinceMs,
                            const std::function<void(const Reading&)>& each) {
    // Stays open during the whole walk, so readings and records come from one state of the file.
    // `each` runs in the middle of it and must not call forEachSince on this database, which would
    // take over the same statement.
    Query q = impl_->query(Sql::ReadingsSince);
    q.bind(1, id).bind(2, sinceMs);
    while (q.step() == SQLITE_ROW) {
        Reading r = impl_->readingAt(q);
        impl_->addRecords(r);
        each(r);
    }
}

// The table value comes first, with the unit of the latest reading, then the record series in the
// order they were created.
std::vector<Series> Database::series(std::string_view id) {
    std::vector<Series> out;
    {
        Query q = impl_->query(Sql::LastUnit);
        q.bind(1, id);
        // A meter without readings has no series at all, not even the table value.
        if (q.step() != SQLITE_ROW) return out;
        out.push_back({.tableValue = true, .unit = q.text(0)});
    }
    Query q = impl_->query(Sql::SeriesOf);
    q.bind(1, id);
    while (q.step() == SQLITE_ROW)
        out.push_back({.tableValue = false,
                       .function = static_cast<std::uint8_t>(q.integer(0)),
                       .storage = static_cast<std::uint64_t>(q.integer(1)),
                       .tariff = static_cast<std::uint32_t>(q.integer(2)),
                       .subunit = static_cast<std::uint32_t>(q.integer(3)),
                       .unit = q.text(4),
                       .quantity = q.text(5),
                       .occurrence = static_cast<std::uint32_t>(q.integer(6))});
    return out;
}

// Both ends of the range are included. The table value is read from the readings themselves, other
// series from their records; an unknown series gives no points.
std::vector<Point> Database::points(std::string_view id, const Series& series, std::int64_t fromMs,
                                    std::int64_t toMs, int maxPoints) {
    std::vector<Point> all;
    if (maxPoints <= 0 || toMs < fromMs) return all;
    // The number can be taken without a test because both statements leave out NULL.
    const auto collect = [&all](Query& q) {
        while (q.step() == SQLITE_ROW) all.push_back({q.integer(0), *q.number(1)});
    };
    if (series.tableValue) {
        Query q = impl_->query(Sql::ValuePoints);
        q.bind(1, id).bind(2, fromMs).bind(3, toMs);
        collect(q);
    } else {
        Query q = impl_->query(Sql::SeriesPoints);
        q.bind(1, id)
            .bind(2, std::int64_t{series.function})
            .bind(3, static_cast<std::int64_t>(series.storage));
        q.bind(4, std::int64_t{series.tariff}).bind(5, std::int64_t{series.subunit}).bind(6, series.unit);
        q.bind(7, series.quantity).bind(8, std::int64_t{series.occurrence}).bind(9, fromMs).bind(10, toMs);
        collect(q);
    }
    return thinned(all, maxPoints);
}

// Returns how many readings went, 0 for an unknown meter, or -1 when nothing was deleted because a
// step failed.
std::int64_t Database::deleteMeter(std::string_view id) {
    Impl& d = *impl_;
    if (!d.run(Sql::Begin)) return -1;
    std::int64_t removed = 0;
    bool ok = true;
    for (Sql step : {Sql::DeleteMeterRecords, Sql::DeleteMeterReadings, Sql::DeleteMeterSeries,
                     Sql::DeleteMeterSummary}) {
        Query q = d.query(step);
        q.bind(1, id);
        if (!(ok = d.done(q.step()))) break;
        // The count belongs to the latest delete, so it has to be fetched before the next step
        // replaces it.
        if (step == Sql::DeleteMeterReadings) removed = sqlite3_changes64(d.db);
    }
    if (ok) ok = d.run(Sql::Commit);
    if (!ok) {
        d.rollback();
        return -1;
    }
    return removed;
}

// Works in transactions of kDeleteChunk readings. With 12000 old ones it removes 5000, 5000 and
// 2000, and the short last batch ends the loop; with exactly 10000 a third, empty round does. A
// result of -1 concerns the current batch: earlier ones stay deleted.
std::int64_t Database::deleteOlderThan(std::int64_t cutoffMs) {
    Impl& d = *impl_;
    std::int64_t removed = 0;
    for (;;) {
        if (!d.run(Sql::Begin)) return -1;
        // Collected first and deleted afterwards, so that the SELECT is reset before its rows
        // disappear.
        std::vector<std::pair<std::int64_t, std::string>> old;
        {
            Query q = d.query(Sql::OldReadings);
            q.bind(1, cutoffMs).bind(2, std::int64_t{kDeleteChunk});
            int rc;
            while ((rc = q.step()) == SQLITE_ROW) old.emplace_back(q.integer(0), q.text(1));
            if (!d.done(rc)) {
                d.rollback();
                return -1;
            }
        }
        std::map<std::string, std::int64_t> perMeter;
        bool ok = true;
        for (const auto& [rowId, meter] : old) {
            for (Sql step : {Sql::DeleteRecordsOf, Sql::DeleteReading}) {
                Query q = d.query(step);
                q.bind(1, rowId);
                // After the first failure ok stays false and the remaining steps are not run.
                ok = ok && d.done(q.step());
            }
            ++perMeter[meter];
        }
        // Once per meter rather than per reading. Unused series can be told only now, when the
        // records of the batch are gone.
        for (const auto& [meter, count] : perMeter) {
            Query lower = d.query(Sql::LowerMeterCount);
            lower.bind(1, meter).bind(2, count);
            ok = ok && d.done(lower.step());
            Query unused = d.query(Sql::DeleteUnusedSeries);
            unused.bind(1, meter);
            ok = ok && d.done(unused.step());
        }
        ok = ok && d.run(Sql::DeleteEmptyMeters) && d.run(Sql::Commit);
        if (!ok) {
            d.rollback();
            return -1;
        }
        // Added after the commit, so a batch that was rolled back is not counted.
        removed += static_cast<std::int64_t>(old.size());
        if (old.size() < static_cast<std::size_t>(kDeleteChunk)) return removed;
    }
}

}  // namespace history
