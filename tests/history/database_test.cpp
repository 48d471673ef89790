// The readings database: what goes in comes out, the summaries, the plot's thinning, removal,
// and files it must not use as they are (damaged, not a database, written by a newer program, of
// an older schema).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "history/history_fixture.h"
#include "history/schema.h"

namespace history::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::int64_t kT0 = 1'798'156'800'000;  // 2026-12-25
constexpr std::int64_t kEver = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

class DatabaseTest : public HistoryTest {};

TEST_F(DatabaseTest, ReadingsComeBackAsTheyWentIn) {
    auto db = open();
    ASSERT_TRUE(db);
    std::vector<Reading> in;
    for (std::size_t i = 0; i < std::size(kFrames); ++i)
        in.push_back(readingOfFrame(kFrames[i], kT0 + static_cast<std::int64_t>(i),
                                    i % 2 ? "COM3" : "Xport 10.0.0.9:10001"));
    // The same meter twice; texts a telegram may hold (a quote, a control character shown as
    // text, bytes that are no UTF-8); a storage number beyond 32 bits; a negative number.
    in.push_back(readingOfFrame(kFrames[4], kT0 + 100));
    Reading odd = reading("12345678", kT0 + 200, -0.5);
    odd.value = "\"1\\x07\xE9";
    odd.status = "";
    odd.records.push_back(
        {.function = 3, .storage = 1ull << 40, .tariff = 3, .subunit = 1023, .text = "\xFF"});
    in.push_back(odd);
    std::vector<Reading> stored = in;
    ASSERT_TRUE(db->store(stored));
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_GT(stored[i].rowId, 0);
        in[i].rowId = stored[i].rowId;
    }

    for (const Reading& r : in) {
        // Newest first from the page; oldest first from forEachSince.
        std::vector<Reading> mine;
        for (const Reading& x : in)
            if (x.id == r.id) mine.push_back(x);
        std::vector<Reading> page = db->readings(r.id, 0, 100);
        std::reverse(page.begin(), page.end());
        EXPECT_EQ(page, mine) << r.id;
        std::vector<Reading> since;
        db->forEachSince(r.id, kNever, [&](const Reading& x) { since.push_back(x); });
        EXPECT_EQ(since, mine) << r.id;
    }
    // A second page, and times from a given one on.
    EXPECT_EQ(db->readings("12345678", 1, 1), std::vector<Reading>{in[std::size(kFrames)]});
    std::vector<std::int64_t> times;
    db->forEachSince("12345678", kT0 + 100, [&](const Reading& x) { times.push_back(x.timeMs); });
    EXPECT_THAT(times, ElementsAre(kT0 + 100, kT0 + 200));
    EXPECT_TRUE(db->readings("99999999", 0, 10).empty());
}

TEST_F(DatabaseTest, ANewDatabaseAndItsJournalAreForTheOwnerAlone) {
    const mode_t before = ::umask(022);
    auto db = open();
    ::umask(before);
    ASSERT_TRUE(db);
    std::vector<Reading> one{reading("12345678", kT0, 1.0)};
    ASSERT_TRUE(db->store(one));
    for (const std::string& name : {path, path + "-wal"}) {
        ASSERT_TRUE(fs::exists(name)) << name;
        EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

TEST_F(DatabaseTest, MetersListsEachMeterWithItsLatestIdentity) {
    auto db = open();
    ASSERT_TRUE(db);
    std::vector<Reading> in{reading("2", kT0 + 5, 1), reading("1", kT0 + 9, 1), reading("2", kT0 + 7, 2),
                            reading("2", kT0 + 6, 3)};
    in[2].manufacturer = "NEW";
    in[3].manufacturer = "OLD";  // stored after, but older
    ASSERT_TRUE(db->store(in));
    const auto meters = db->meters();
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0].id, "1");
    EXPECT_EQ(meters[0].readings, 1);
    EXPECT_EQ(meters[1].id, "2");
    EXPECT_EQ(meters[1].readings, 3);
    EXPECT_EQ(meters[1].lastMs, kT0 + 7);
    EXPECT_EQ(meters[1].manufacturer, "NEW");
    EXPECT_EQ(db->readingCount("2"), 3);
    EXPECT_EQ(db->readingCount("3"), 0);
}

TEST_F(DatabaseTest, SeriesAreTheValueThenEachRecordWithNumbers) {
    auto db = open();
    ASSERT_TRUE(db);
    std::vector<Reading> in{readingOfFrame(kFrames[2], kT0), readingOfFrame(kFrames[2], kT0 + 1)};
    ASSERT_TRUE(db->store(in));
    const auto series = db->series(in[0].id);
    // The Value, then the records with numbers in their order (no fabrication number, text, date
    // or manufacturer data); the two volumes alike but for a maker's VIFE told apart by order.
    EXPECT_EQ(series, (std::vector<Series>{{.tableValue = true, .unit = "m3"},
                                           {.tableValue = false, .unit = "emit .tab", .quantity = "text"},
                                           {.tableValue = false, .unit = "m3"},
                                           {.tableValue = false, .unit = "m3", .occurrence = 1},
                                           {.tableValue = false, .storage = 1, .unit = "m3"}}));
    EXPECT_TRUE(db->series("99999999").empty());

    const auto points = db->points(in[0].id, series[1], kNever, kEver, 100);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].timeMs, kT0);
    EXPECT_EQ(points[1].value, 2516.0);
    const auto first = db->points(in[0].id, series[2], kNever, kEver, 100);
    const auto second = db->points(in[0].id, series[3], kNever, kEver, 100);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_DOUBLE_EQ(first[0].value, 0.031);
    EXPECT_EQ(second[0].value, 0.0);
}

TEST_F(DatabaseTest, PointsOfALongStretchAreThinnedKeepingFirstLowestAndHighest) {
    auto db = open();
    ASSERT_TRUE(db);
    // A minute's readings for a week, a slow rise with one spike and one dip, and a few numbers
    // the Value cannot give.
    std::vector<Reading> in;
    const int count = 7 * 24 * 60;
    for (int i = 0; i < count; ++i) {
        double v = 1000 + i * 0.01;
        if (i == 4321) v = 99999;
        if (i == 8765) v = -5;
        in.push_back(reading("1", kT0 + i * 60'000LL, v));
        if (i % 1000 == 7) in.back().number.reset();
    }
    ASSERT_TRUE(db->store(in));
    const Series value{.tableValue = true};
    const Series record{.tableValue = false, .unit = "m3"};
    for (const Series& s : {value, record}) {
        const auto all = db->points("1", s, kNever, kEver, count * 2);
        EXPECT_EQ(all.size(),
                  s.tableValue ? static_cast<std::size_t>(count - 11) : static_cast<std::size_t>(count));

        const auto few = db->points("1", s, kNever, kEver, 600);
        EXPECT_LE(few.size(), 600u);
        EXPECT_GE(few.size(), 400u);  // each interval's first and highest at least: the values rise
        EXPECT_TRUE(std::is_sorted(few.begin(), few.end(),
                                   [](const Point& a, const Point& b) { return a.timeMs < b.timeMs; }));
        EXPECT_EQ(few.front().timeMs, kT0);
        const auto [low, high] = std::minmax_element(
            few.begin(), few.end(), [](const Point& a, const Point& b) { return a.value < b.value; });
        EXPECT_EQ(high->value, 99999);
        EXPECT_EQ(high->timeMs, kT0 + 4321 * 60'000LL);
        EXPECT_EQ(low->value, -5);
        EXPECT_EQ(few.back().timeMs, kT0 + (count - 1) * 60'000LL);
    }
    // A zoomed range: only its points, both ends included.
    const auto hour = db->points("1", value, kT0 + 60 * 60'000LL, kT0 + 120 * 60'000LL, 1000);
    ASSERT_EQ(hour.size(), 61u);
    EXPECT_EQ(hour.front().timeMs, kT0 + 60 * 60'000LL);
    EXPECT_TRUE(db->points("1", value, kT0 + 10, kT0, 1000).empty());
    EXPECT_TRUE(db->points("1", value, kNever, kEver, 0).empty());
    EXPECT_TRUE(db->points("1", Series{.tableValue = false, .unit = "kWh"}, kNever, kEver, 100).empty());
}

TEST_F(DatabaseTest, DeleteMeterRemovesThatMeterAlone) {
    auto db = open();
    ASSERT_TRUE(db);
    std::vector<Reading> in{reading("1", kT0, 1), reading("2", kT0, 2), reading("1", kT0 + 1, 3)};
    ASSERT_TRUE(db->store(in));
    EXPECT_EQ(db->deleteMeter("1"), 2);
    EXPECT_EQ(db->deleteMeter("1"), 0);
    EXPECT_EQ(db->deleteMeter("nobody"), 0);
    ASSERT_EQ(db->meters().size(), 1u);
    EXPECT_EQ(db->meters()[0].id, "2");
    EXPECT_TRUE(db->readings("1", 0, 10).empty());
    EXPECT_TRUE(db->series("1").empty());
    EXPECT_EQ(db->readings("2", 0, 10).size(), 1u);
    EXPECT_EQ(db->series("2").size(), 2u);
    // Its readings come back as a new history.
    std::vector<Reading> again{reading("1", kT0 + 9, 4)};
    ASSERT_TRUE(db->store(again));
    EXPECT_EQ(db->readingCount("1"), 1);
    EXPECT_EQ(db->points("1", Series{.tableValue = false, .unit = "m3"}, kNever, kEver, 10).size(), 1u);
}

TEST_F(DatabaseTest, DeleteOlderThanKeepsTheSummariesTrue) {
    auto db = open();
    ASSERT_TRUE(db);
    // More old readings than one removal step takes, a meter that only has old ones, and a series
    // that only old readings have.
    std::vector<Reading> in;
    for (int i = 0; i < 6000; ++i) in.push_back(reading("1", kT0 - 10'000 + i, i));
    in.push_back(reading("2", kT0 - 1, 1));
    in.back().records[0].unit = "kWh";
    in.push_back(reading("1", kT0 - 1, 1));
    in.back().records[0].unit = "kWh";
    for (int i = 0; i < 3; ++i) in.push_back(reading("1", kT0 + i, i));
    ASSERT_TRUE(db->store(in));
    EXPECT_EQ(db->deleteOlderThan(kT0), 6002);
    EXPECT_EQ(db->deleteOlderThan(kT0), 0);
    const auto meters = db->meters();
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].id, "1");
    EXPECT_EQ(meters[0].readings, 3);
    EXPECT_EQ(meters[0].lastMs, kT0 + 2);
    EXPECT_EQ(db->readings("1", 0, 10).size(), 3u);
    ASSERT_EQ(db->series("1").size(), 2u);
    EXPECT_EQ(db->series("1")[1].unit, "m3");
}

// A file that is not a database, or one whose pages are damaged: renamed aside with what lies
// beside it, one line, and a new database in its place; nothing deleted.
TEST_F(DatabaseTest, DamagedFileIsRenamedAsideAndANewOneStarted) {
    const auto damageDatabase = [this] {
        {
            auto db = open();
            ASSERT_TRUE(db);
            std::vector<Reading> in;
            for (int i = 0; i < 2000; ++i) in.push_back(reading("1", kT0 + i, i));
            ASSERT_TRUE(db->store(in));
        }
        // Past the first page, which says what the file is: the tables' pages.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        const std::string junk(3 * 4096, '\x5A');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    };
    const auto notADatabase = [this] {
        std::ofstream(path, std::ios::binary) << "meters_data.csv, not a database\n"
                                              << std::string(5000, 'x');
        std::ofstream(path + "-wal", std::ios::binary) << "beside it";
    };
    for (const auto& make : {std::function<void()>(damageDatabase), std::function<void()>(notADatabase)}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        lines.clear();
        make();
        const std::string before = readFile(path);
        const bool withWal = fs::exists(path + "-wal");

        auto db = open();
        ASSERT_TRUE(db);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], StartsWith("Readings history: " + path + " is damaged ("));
        EXPECT_THAT(lines[0], HasSubstr("; it was renamed to " + path + ".damaged-"));
        EXPECT_THAT(lines[0], HasSubstr("and a new one started"));
        // The file and what lay beside it under one new name (".damaged-20261225T091015Z").
        const auto aside = filesStartingWith(std::string(kFileName) + ".damaged-");
        ASSERT_FALSE(aside.empty());
        const std::string& renamed = aside[0];
        EXPECT_EQ(renamed.size(),
                  std::string(kFileName).size() + std::string(".damaged-20261225T091015Z").size());
        EXPECT_EQ(readFile(folder / renamed), before);
        for (const std::string& name : aside) EXPECT_THAT(name, StartsWith(renamed));
        if (withWal) {
            EXPECT_EQ(readFile(folder / (renamed + "-wal")), "beside it");
        }

        EXPECT_TRUE(db->meters().empty());
        std::vector<Reading> in{reading("1", kT0, 1)};
        EXPECT_TRUE(db->store(in));
    }
}

// A reader that leaves the check to the writer renames nothing: it cannot use the file, says so.
TEST_F(DatabaseTest, WithoutTheCheckADamagedFileIsLeftToTheWriter) {
    std::ofstream(path, std::ios::binary) << "not a database" << std::string(5000, 'x');
    EXPECT_FALSE(open({.check = false}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("Readings history: " + path + " cannot be prepared ("));
    EXPECT_EQ(filesStartingWith(kFileName), std::vector<std::string>{kFileName});
}

TEST_F(DatabaseTest, NewerSchemaIsRefusedAndLeftAsItIs) {
    {
        RawDb raw(path);
        ASSERT_EQ(raw.exec("CREATE TABLE future (x); PRAGMA user_version = " +
                           std::to_string(Database::schemaVersion() + 1)),
                  "");
    }
    const std::string before = readFile(path);
    EXPECT_FALSE(open());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Readings history: " + path + " was written by a newer version of the program (schema " +
                  std::to_string(Database::schemaVersion() + 1) + ", this one knows " +
                  std::to_string(Database::schemaVersion()) + "); it is not used and left as it is");
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(filesStartingWith(kFileName), std::vector<std::string>{kFileName});
}

// A file of the first schema, as that program wrote it, is brought up to date with its readings.
TEST_F(DatabaseTest, OlderSchemaIsMigratedWithItsReadings) {
    {
        RawDb raw(path);
        ASSERT_EQ(raw.exec(std::string(kSchemaSteps[0]) + "PRAGMA user_version = 1;"), "");
        ASSERT_EQ(
            raw.exec(
                "INSERT INTO readings VALUES (1, '12345678', 'SIM', 'Water', 100, '1.5', 'm3', '00', 1.5, "
                "'COM1', 1);"
                "INSERT INTO readings VALUES (2, '12345678', 'ABC', 'Water', 200, '2.5', 'm3', '00', 2.5, "
                "'COM1', 1);"
                "INSERT INTO readings VALUES (3, '23456789', 'SIM', 'Heat', 150, '', '', '04', NULL, "
                "'gateway 1.2.3.4', 2);"
                "INSERT INTO records VALUES (1, 0, 0, 0, 0, 0, 'm3', '', 1.5, '1.500');"
                "INSERT INTO records VALUES (1, 1, 0, 0, 0, 0, 'Time point', 'Date', NULL, '1.2.3');"
                "INSERT INTO records VALUES (2, 0, 0, 0, 0, 0, 'm3', '', 2.5, '2.500');"
                "INSERT INTO records VALUES (3, 0, 1, 2, 1, 0, 'kWh', '', 7, '7.000');"
                "INSERT INTO records VALUES (3, 1, 1, 2, 1, 0, 'kWh', '', 8, '8.000');"),
            "");
    }
    auto db = open();
    ASSERT_TRUE(db) << (lines.empty() ? "" : lines[0]);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(RawDb(path).number("PRAGMA user_version"), Database::schemaVersion());

    const auto meters = db->meters();
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0].readings, 2);
    EXPECT_EQ(meters[0].lastMs, 200);
    EXPECT_EQ(meters[0].manufacturer, "ABC");
    const auto page = db->readings("12345678", 0, 10);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[1].rowId, 1);
    EXPECT_EQ(page[1].records,
              (std::vector<RecordValue>{{0, 0, 0, 0, "m3", "", 1.5, "1.500"},
                                        {0, 0, 0, 0, "Time point", "Date", std::nullopt, "1.2.3"}}));
    const auto heat = db->readings("23456789", 0, 10);
    ASSERT_EQ(heat.size(), 1u);
    EXPECT_EQ(heat[0].link, "gateway 1.2.3.4");
    EXPECT_EQ(heat[0].number, std::nullopt);
    EXPECT_EQ(heat[0].records, (std::vector<RecordValue>{{1, 2, 1, 0, "kWh", "", 7.0, "7.000"},
                                                         {1, 2, 1, 0, "kWh", "", 8.0, "8.000"}}));
    const auto heatSeries = db->series("23456789");
    ASSERT_EQ(heatSeries.size(), 3u);
    EXPECT_EQ(heatSeries[2].occurrence, 1u);
    EXPECT_EQ(db->points("23456789", heatSeries[2], kNever, kEver, 10), (std::vector<Point>{{150, 8.0}}));
    const auto series = db->series("12345678");
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(db->points("12345678", series[1], kNever, kEver, 10).size(), 2u);

    // And it takes new readings after the old ones.
    std::vector<Reading> in{reading("12345678", 300, 3.5)};
    ASSERT_TRUE(db->store(in));
    EXPECT_EQ(in[0].rowId, 4);
    EXPECT_EQ(db->readingCount("12345678"), 3);
}

// A file of this schema's version with a table taken away: every call fails as a call, none faults.
TEST_F(DatabaseTest, AMissingTableFailsEachCallAlone) {
    ASSERT_TRUE(open());
    ASSERT_EQ(RawDb(path).exec("DROP TABLE meters"), "");
    auto db = open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->meters().empty());
    EXPECT_EQ(db->readingCount("1"), 0);
    std::vector<Reading> in{reading("1", kT0, 1)};
    std::string error;
    EXPECT_FALSE(db->store(in, &error));
    EXPECT_THAT(error, HasSubstr("no such table: meters"));
    EXPECT_EQ(in[0].rowId, 0);
    EXPECT_TRUE(db->readings("1", 0, 10).empty());  // the failed store left nothing
    EXPECT_EQ(db->deleteMeter("1"), -1);
    EXPECT_EQ(db->deleteOlderThan(kT0), -1);
}

TEST_F(DatabaseTest, AFolderThatIsNotThereGivesOneLine) {
    EXPECT_FALSE(Database::open((folder / "none" / kFileName).string(), collect()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("Readings history: " + (folder / "none" / kFileName).string() +
                                     " cannot be opened ("));
}

}  // namespace
}  // namespace history::test
