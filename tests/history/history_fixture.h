#pragma once
// What the history's tests share: a fresh folder per test, replies of real meters and of the
// simulator's, and readings made from them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/event_log.h"
#include "history/history.h"
#include "mbus/reply.h"
#include "mbus/telegrams.h"

namespace history {

// Readable failure messages.
inline void PrintTo(const Reading& r, std::ostream* os) {
    *os << "{#" << r.rowId << " " << r.id << " " << r.timeMs << " " << r.value << " " << r.unit << ", "
        << r.records.size() << " records}";
}

}  // namespace history

namespace history::test {

namespace fs = std::filesystem;

// Replies of real meters (records with storage, tariff and subunit; 32-bit reals; plain-text
// units, a date and manufacturer data; idle fillers and a text value) and of the demo network
// (the second announcing more records).
inline const char* const kFrames[] = {
    "68 38 38 68 08 19 72 07 62 00 23 2E 19 23 02 92 00 00 00 8C 10 04 68 28 17 00 8C 11 04 68 28 17 00 02 "
    "FD "
    "C9 FF 01 E6 00 02 FD DB FF 01 06 00 02 AC FF 01 09 00 82 40 AC FF 01 FD FF 5B 16",
    "68 51 51 68 08 00 72 04 00 00 54 96 4E C8 0F 01 00 00 00 06 00 A5 0A 00 00 00 00 03 28 00 00 00 05 FE "
    "28 "
    "00 00 80 3F 06 00 A1 00 00 00 00 00 03 28 00 00 00 05 FE 28 00 00 80 3F 06 00 03 00 00 00 00 00 03 28 "
    "00 "
    "00 00 05 FE 28 00 00 80 3F 03 FD 24 58 02 00 B0 16",
    "68 56 56 68 08 01 72 23 15 01 09 77 04 14 07 25 00 00 00 0C 78 23 15 01 09 0D 7C 08 44 49 20 2E 74 73 "
    "75 "
    "63 0A 35 35 37 36 37 30 41 4C 39 30 04 6D 1A 0E CD 13 02 7C 09 65 6D 69 74 20 2E 74 61 62 D4 09 04 13 "
    "1F "
    "00 00 00 04 93 7F 00 00 00 00 44 13 1F 00 00 00 0F 00 01 1F A9 16",
    "68 40 40 68 08 01 72 58 20 08 12 E2 30 40 03 40 00 00 00 2F 2F 4C 13 92 40 83 10 46 6D 00 00 08 16 27 "
    "00 "
    "0D 78 11 34 31 38 35 30 32 38 30 32 31 39 35 37 31 30 30 47 89 40 FD 1A 01 01 FD 17 00 01 FD 67 0F 38 "
    "16",
    "68 1B 1B 68 08 01 72 78 56 34 12 2D 4D 01 07 11 00 00 00 0C 13 56 34 12 00 04 6D 1E 0A 54 3C 06 16",
    "68 16 16 68 08 0A 72 01 89 67 45 2D 4D 03 02 44 00 00 00 0C 06 65 87 09 00 1F A3 16",
};

inline common::Bytes frame(const char* hex) {
    return mbus::test::hex(hex);
}

inline mbus::DecodedTelegram decoded(const common::Bytes& reply, const std::string& separator = ".") {
    common::NullLog log;
    mbus::DecodeOptions options;
    options.decimalSeparator = separator;
    return mbus::decodeTelegram(reply, options, log);
}

inline Reading readingOfFrame(const char* hex, std::int64_t timeMs, const std::string& link = "COM1") {
    const common::Bytes reply = frame(hex);
    return readingOf(reply, decoded(reply), timeMs, link);
}

// A small reading of meter `id` with the table's Value `number` and one volume record.
inline Reading reading(const std::string& id, std::int64_t timeMs, double number) {
    Reading r;
    r.id = id;
    r.manufacturer = "SIM";
    r.medium = "Water";
    r.timeMs = timeMs;
    r.value = std::to_string(number);
    r.unit = "m3";
    r.status = "00";
    r.number = number;
    r.link = "COM1";
    r.address = 1;
    r.records.push_back({.function = 0, .unit = "m3", .number = number, .text = r.value});
    return r;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder per test, the database's path in it, and the lines reported.
class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() {
        std::string pattern = (fs::temp_directory_path() / "tovikset-history-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder = pattern;
        path = (folder / kFileName).string();
    }
    ~HistoryTest() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    Report collect() {
        return [this](const std::string& line) {
            std::lock_guard lock(linesMutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> reported() {
        std::lock_guard lock(linesMutex);
        return lines;
    }
    std::unique_ptr<Database> open(Database::Options options = {}) {
        return Database::open(path, collect(), options);
    }
    // The files of the folder whose names start with `prefix`.
    std::vector<std::string> filesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path folder;
    std::string path;
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

// SQLite by hand, for files the program did not write.
class RawDb {
public:
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    // Runs `sql`; the message when it fails.
    std::string exec(const std::string& sql) {
        char* error = nullptr;
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        std::string out = error ? error : "";
        sqlite3_free(error);
        return out;
    }
    long long number(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        long long n = -1;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace history::test
