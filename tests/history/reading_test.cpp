// The reading a decoded reply makes, and the history's times as text.
#include <gtest/gtest.h>

#include "history/history.h"
#include "history/history_fixture.h"

namespace history::test {
namespace {

// Every record the record list shows is a record of the reading, with the same value, unit and
// quantity texts (the record list with a full stop); the table's cells come from the row.
TEST(ReadingOf, RecordsAreTheRecordListsWithTheirNumbers) {
    for (const char* hex : kFrames) {
        const common::Bytes reply = frame(hex);
        const mbus::DecodedTelegram d = decoded(reply, ",");
        ASSERT_TRUE(d.ok) << hex;
        const Reading r = readingOf(reply, d, 1234, "gateway 1.2.3.4");
        EXPECT_EQ(r.id, d.row.id);
        EXPECT_EQ(r.manufacturer, d.row.manufacturer);
        EXPECT_EQ(r.medium, d.row.medium);
        EXPECT_EQ(r.value, d.row.value);
        EXPECT_EQ(r.unit, d.row.unit);
        EXPECT_EQ(r.status, d.row.status);
        EXPECT_EQ(r.address, d.address);
        EXPECT_EQ(r.timeMs, 1234);
        EXPECT_EQ(r.link, "gateway 1.2.3.4");

        const mbus::DecodedTelegram withStop = decoded(reply);
        const auto& list = withStop.records.rows();
        ASSERT_EQ(r.records.size(), list.size()) << hex;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(r.records[i].text, list[i].value) << hex << " record " << i;
            EXPECT_EQ(r.records[i].unit, list[i].unit) << hex << " record " << i;
            EXPECT_EQ(r.records[i].quantity, list[i].quantity) << hex << " record " << i;
        }
    }
}

TEST(ReadingOf, NumbersAndTheRecordsPlace) {
    const struct {
        int frame;
        std::optional<double> value;  // the table's Value as a number
        std::size_t record;
        RecordValue expected;
    } cases[] = {
        // DIF 8C DIFE 10: tariff 1; DIFE 11: storage 2 (its bits above the DIF's); DIFE 40: subunit 1.
        {0, 1728.68, 0, {0, 0, 1, 0, "kWh", "", 1728.68, "1728.680"}},
        {0, 1728.68, 1, {0, 2, 1, 0, "kWh", "", 1728.68, "1728.680"}},
        {0, 1728.68, 5, {0, 0, 0, 1, "W", "", 655330.0, "655330.000"}},
        // An empty Value is no number; a 32-bit real.
        {1, std::nullopt, 2, {0, 0, 0, 0, "Readout - not supported for now", "", 1.0, "1.00000"}},
        // A date, a plain-text unit, the manufacturer data: no number for the date and the data.
        {2,
         0.031,
         2,
         {0, 0, 0, 0, "Time point", "Date and time (hh:mm, dd.mm.yyyy)", std::nullopt, "14:26, 13.3.14"}},
        {2, 0.031, 3, {0, 0, 0, 0, "emit .tab", "text", 2516.0, "2516.000"}},
        {2, 0.031, 7, {0, 0, 0, 0, "", "Manf. secific", std::nullopt, "00 01 1F "}},
        // DIF 4C: storage 1; the idle fillers before it are no records.
        {3, 10834.092, 0, {0, 1, 0, 0, "m3", "", 10834.092, "10834.092"}},
        {4, 123.456, 0, {0, 0, 0, 0, "m3", "", 123.456, "123.456"}},
        // DIF 1F, more records follow: manufacturer data, no function.
        {5, 98765.0, 1, {0, 0, 0, 0, "", "Manf. secific", std::nullopt, ""}},
    };
    for (const auto& c : cases) {
        const Reading r = readingOfFrame(kFrames[c.frame], 0);
        EXPECT_EQ(r.number, c.value) << c.frame;
        ASSERT_LT(c.record, r.records.size()) << c.frame;
        const RecordValue& got = r.records[c.record];
        EXPECT_EQ(got.function, c.expected.function) << c.frame << "/" << c.record;
        EXPECT_EQ(got.storage, c.expected.storage) << c.frame << "/" << c.record;
        EXPECT_EQ(got.tariff, c.expected.tariff) << c.frame << "/" << c.record;
        EXPECT_EQ(got.subunit, c.expected.subunit) << c.frame << "/" << c.record;
        EXPECT_EQ(got.unit, c.expected.unit) << c.frame << "/" << c.record;
        EXPECT_EQ(got.quantity, c.expected.quantity) << c.frame << "/" << c.record;
        EXPECT_EQ(got.text, c.expected.text) << c.frame << "/" << c.record;
        ASSERT_EQ(got.number.has_value(), c.expected.number.has_value()) << c.frame << "/" << c.record;
        if (got.number) {
            EXPECT_DOUBLE_EQ(*got.number, *c.expected.number) << c.frame << "/" << c.record;
        }
    }
}

// The Value in the system's decimal separator is a number either way.
TEST(ReadingOf, ValueWithADecimalCommaIsANumber) {
    const common::Bytes reply = frame(kFrames[4]);
    const Reading r = readingOf(reply, decoded(reply, ","), 0, "COM1");
    EXPECT_EQ(r.value, "123,456");
    EXPECT_EQ(r.number, 123.456);
}

// A Tovik's answer to a key read carries the key as manufacturer data: the reading keeps no byte
// of it.
TEST(ReadingOf, KeepsNothingOfAKey) {
    const common::Bytes reply =
        mbus::test::rspUd("0F FF 8A 10 A1 B2 C3 D4 E5 F6 07 18 29 3A 4B 5C 6D 7E 8F 90");
    const mbus::DecodedTelegram d = decoded(reply);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.records.size(), 1u);  // the record list shows it
    const Reading r = readingOf(reply, d, 0, "COM1");
    EXPECT_TRUE(r.records.empty());
    EXPECT_EQ(r.value, "");

    // Cut after the block's first key bytes, which then pass for the checksum and stop byte: the
    // block's header alone is no reading's record either.
    const common::Bytes cut = frame("68 23 23 68 3D 05 72 78 56 34 12 43 04 01 07 55 00 00 00 0F FF 8A 10 4B");
    EXPECT_TRUE(readingOf(cut, decoded(cut), 0, "COM1").records.empty());
}

TEST(ReadingOf, ShortOrCutRepliesGiveTheRowAlone) {
    for (const char* hex : {"68 03 03 68 08 01 72 7E 16",
                            "68 1B 1B 68 08 01 72 78 56 34 12 2D 4D 01 07 11 00 00 00 0C 13 "
                            "56 34 06 16"}) {
        const common::Bytes reply = frame(hex);
        mbus::DecodedTelegram d;
        d.row.id = "12345678";
        const Reading r = readingOf(reply, d, 0, "COM1");
        EXPECT_EQ(r.id, "12345678");
        EXPECT_TRUE(r.records.empty()) << hex;
    }
}

TEST(UtcTime, TextAndParse) {
    const struct {
        std::int64_t ms;
        const char* text;
    } texts[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'798'189'815'123, "2026-12-25T09:10:15.123Z"},
        {951'782'400'000, "2000-02-29T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& t : texts) EXPECT_EQ(utcText(t.ms), t.text);

    const struct {
        const char* text;
        std::optional<std::int64_t> ms;
    } parses[] = {
        {"2026-12-25", 1'798'156'800'000},
        {"2026-12-25Z", 1'798'156'800'000},
        {"2026-12-25T09:10", 1'798'189'800'000},
        {"2026-12-25T09:10:15", 1'798'189'815'000},
        {"2026-12-25T09:10:15Z", 1'798'189'815'000},
        {"2000-02-29", 951'782'400'000},
        {"1900-02-29", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-25T24:00", std::nullopt},
        {"2026-12-25T09:60", std::nullopt},
        {"2026-12-25 09:10", std::nullopt},
        {"2026-12-25T09:10:15.123", std::nullopt},
        {"2026-12-25T09:10+01:00", std::nullopt},
        {"26-12-25", std::nullopt},
        {"2026-1-25", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"Z", std::nullopt},
    };
    for (const auto& p : parses) EXPECT_EQ(parseUtcTime(p.text), p.ms) << p.text;
}

}  // namespace
}  // namespace history::test
