/*
 * Checks the decoding of a whole reply, from the frame checks through the fixed header to the
 * table row, record list and report. A normal read fills the row, with the main value taken from
 * the records or, for one maker, from two fixed positions; a full read fills the report and leaves
 * the table alone. Replies that cannot be used must come back with ok false and exact log lines.
 * The last tests cover lifetime: lists taken out of a result must keep the texts they refer to
 * alive.
 */
#include "mbus/reply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "telegrams.h"

namespace mbus {
namespace {

using test::Header;
using test::hex;
using test::rspUd;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Manufacturer bytes in the order in which they are sent, low byte first. For example 96 21 is
// 0x2196, whose 5-bit groups 8, 12 and 22 are H, L and V.
constexpr const char* kAbc = "43 04";
constexpr const char* kHlv = "96 21";
constexpr const char* kBmt = "B4 09";
constexpr const char* kZpa = "01 6A";
constexpr const char* kApa = "01 06";

DecodeOptions apatorOn() {
    DecodeOptions o;
    o.decodeApator = true;
    return o;
}

DecodeOptions withSeparator(std::string separator) {
    DecodeOptions o;
    o.decimalSeparator = std::move(separator);
    return o;
}

// The time and date appear in the closing report line. If they are left empty, decode fills in its
// fixed values.
DecodeOptions fullRead(std::string time = "", std::string date = "") {
    DecodeOptions o;
    o.fullRead = true;
    o.timeText = std::move(time);
    o.dateText = std::move(date);
    return o;
}

DecodedTelegram decode(const common::Bytes& reply, common::LineLog& log, DecodeOptions options = {}) {
    // Fixed texts make the expected rows repeatable. The options are a copy, so filling the blanks
    // does not affect the caller.
    if (options.timeText.empty()) options.timeText = "10:11:12";
    if (options.dateText.empty()) options.dateText = "13.01.2025";
    return decodeTelegram(reply, options, log);
}

TEST(Reply, FixedHeaderWithoutRecords) {
    common::LineLog log;
    // L is 0x0F = 15: three bytes C, A and CI plus the 12 header bytes, with no records. The bytes
    // from 08 to the last 00 add up to 567, and 567 mod 256 is 55 = 0x37, the checksum.
    const auto reply = hex("68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 16");
    const DecodedTelegram t = decode(reply, log);
    EXPECT_TRUE(t.ok);
    EXPECT_TRUE(t.headerRead);
    EXPECT_TRUE(t.writesTable());
    // The row holds id, address, manufacturer, value, unit, medium, time, date, status, pulse
    // width and model. The id bytes 78 56 34 12 are printed in reverse order.
    EXPECT_EQ(t.row, (MeterRow{"12345678", "5", "ABC", "", "", "Water", "10:11:12", "13.01.2025", "00", "",
                               "Unknown"}));
    EXPECT_EQ(t.accessNumber, 85);
    EXPECT_THAT(t.records, IsEmpty());
    EXPECT_FALSE(t.moreRecords);
    EXPECT_THAT(log.lines,
                ElementsAre("Respond: 68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 16 "));
}

struct IdentityCase {
    Header header;
    std::string records;
    std::string id, address, manufacturer, medium, status, pulse, model;
};

TEST(Reply, IdentityCells) {
    // The id is printed as hex digits and not checked as BCD, so 1A 00 00 00 becomes 0000001A. A
    // pulse width needs both the maker HLV and a version with a known model: 0x1B has no model, so
    // its cell stays empty, while status 0x0C with model KVC-2 gives the text "Not supported". For
    // BMT the model depends on the main value: a volume on a water meter gives MB1/MB2, but an
    // energy record does not, because it is no main value for water.
    const std::vector<IdentityCase> cases = {
        {{.manufacturer = kHlv, .version = 0x15, .status = 0x80},
         "",
         "12345678",
         "5",
         "HLV",
         "Water",
         "80",
         "50ms",
         "KVA-5"},
        {{.manufacturer = kAbc, .version = 0x15, .status = 0x80},
         "",
         "12345678",
         "5",
         "ABC",
         "Water",
         "80",
         "",
         "KVA-5"},
        {{.manufacturer = kHlv, .version = 0x1B, .status = 0x80},
         "",
         "12345678",
         "5",
         "HLV",
         "Water",
         "80",
         "",
         "Unknown"},
        {{.manufacturer = kHlv, .version = 0x32, .status = 0x0C},
         "",
         "12345678",
         "5",
         "HLV",
         "Water",
         "0C",
         "Not supported",
         "KVC-2"},
        {{.address = 0, .id = "1A 00 00 00"}, "", "0000001A", "0", "ABC", "Water", "00", "", "Unknown"},
        {{.address = 250, .id = "12 34 AB CD", .medium = 0x16, .status = 0xA5},
         "",
         "CDAB3412",
         "250",
         "ABC",
         "Cold water",
         "A5",
         "",
         "Unknown"},
        {{.manufacturer = "FF FF", .medium = 0x42},
         "",
         "12345678",
         "5",
         "\x90__",
         "Unknown",
         "00",
         "",
         "Unknown"},
        // BMT: water-type media with a main value only.
        {{.manufacturer = kBmt}, "04 13 39 30 00 00", "12345678", "5", "BMT", "Water", "00", "", "MB1/MB2"},
        {{.manufacturer = kBmt}, "04 06 39 30 00 00", "12345678", "5", "BMT", "Water", "00", "", "Unknown"},
        {{.manufacturer = kBmt, .medium = 0x04},
         "04 06 39 30 00 00",
         "12345678",
         "5",
         "BMT",
         "Heat (rt)",
         "00",
         "",
         "Unknown"},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        const MeterRow row = decode(rspUd(c.records, c.header), log).row;
        EXPECT_EQ(row.id, c.id) << c.model;
        EXPECT_EQ(row.address, c.address) << c.id;
        EXPECT_EQ(row.manufacturer, c.manufacturer) << c.id;
        EXPECT_EQ(row.medium, c.medium) << c.id;
        EXPECT_EQ(row.status, c.status) << c.id;
        EXPECT_EQ(row.pulse, c.pulse) << c.manufacturer << " " << c.model;
        EXPECT_EQ(row.model, c.model) << c.manufacturer << " " << c.records;
    }
}

struct MainValueCase {
    const char* name;
    std::uint8_t medium;
    std::string records;
    std::string value, unit;
};

TEST(Reply, MainValueIsTheFirstRecordInAMainUnit) {
    // The medium decides which units count, and the first record in one of them wins. For heat the
    // volume is passed over and 16 kWh is taken; GJ is not among its main units, so the cells stay
    // empty. Of two energies the first is used: VIF 05 counts 100 Wh, so 16 gives 1.600 kWh. Only
    // the unit is compared, never the value, which is why a failed conversion in m3 still ends up
    // in the value cell.
    const std::vector<MainValueCase> cases = {
        {"water volume", 0x07, "04 13 39 30 00 00", "12.345", "m3"},
        {"heat: energy after a volume", 0x04, "04 13 39 30 00 00 04 06 10 00 00 00", "16.000", "kWh"},
        {"heat in GJ only", 0x04, "04 13 39 30 00 00 04 FB 09 10 00 00 00", "", ""},
        {"heat in MJ", 0x0C, "04 0E 10 00 00 00", "16.000", "MJ"},
        {"first of two energies", 0x02, "04 05 10 00 00 00 04 06 20 00 00 00", "1.600", "kWh"},
        {"pressure", 0x18, "02 6A 05 00", "500.000", "mbar"},
        {"other medium with N/A", 0x00, "04 13 01 00 00 00 01 6E 07", "7.000", "N/A"},
        {"failure text counts", 0x07, "0C 13 1A 00 00 00", "Exception ", "m3"},
        {"only fillers", 0x07, "2F 2F 2F", "", ""},
        {"unit of another medium", 0x07, "04 06 10 00 00 00", "", ""},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        const DecodedTelegram t = decode(rspUd(c.records, {.medium = c.medium}), log);
        // A reply without a main value is still a good reply; only its value and unit cells are
        // empty.
        EXPECT_TRUE(t.ok) << c.name;
        EXPECT_EQ(t.row.value, c.value) << c.name;
        EXPECT_EQ(t.row.unit, c.unit) << c.name;
    }
}

TEST(Reply, RecordListAndMoreRecords) {
    common::LineLog log;
    const DecodedTelegram t = decode(rspUd("2F 04 13 39 30 00 00 1F AA"), log);
    EXPECT_THAT(t.records, ElementsAre(RecordEntry{"1", "12.345", "m3", "", "04 ", "13", ""},
                                       RecordEntry{"2", "AA ", "", "Manf. secific", "", "", ""}));
    EXPECT_TRUE(t.moreRecords);
    EXPECT_THAT(t.reportRows, ElementsAre(ReportRow{"Instantenous value ", "12.345", "m3", ""},
                                          ReportRow{"", "", "Manf. specific", "AA "}));
    EXPECT_THAT(t.reportLines, IsEmpty());
    // DIF 0F means that this is the last telegram. The result holds false here just as it does for
    // a reply without any manufacturer block.
    EXPECT_FALSE(decode(rspUd("0F AA"), log).moreRecords);
}

TEST(Reply, ApatorVolumeBecomesTheMainValue) {
    std::string block = "0F";
    // This fills the block to L = 0x3E and puts the counter 39 30 00 00 at DIF + 12, so it reads
    // 12345 litres.
    for (int i = 1; i < 0x3E - 15; ++i) block += i == 12 ? " 39" : i == 13 ? " 30" : " 00";
    common::LineLog log;
    const auto reply = rspUd(block, {.manufacturer = kApa});
    EXPECT_EQ(decode(reply, log, apatorOn()).row.value, "12.345");
    // The raw block has no unit, so without the option there is nothing that could become the main
    // value.
    EXPECT_EQ(decode(reply, log).row.value, "");
}

TEST(Reply, FailedApatorStepEndsTheReadout) {
    // "More records follow", but the counter lies past the data: the read must not go on.
    common::LineLog log;
    // DIF 1F alone would ask for another telegram. The failed step must win over it, while the two
    // entries already made are kept and the reply still counts as good.
    const DecodedTelegram t =
        decode(rspUd("04 13 39 30 00 00 1F 01 02", {.manufacturer = kApa}), log, apatorOn());
    EXPECT_TRUE(t.ok);
    EXPECT_FALSE(t.moreRecords);
    EXPECT_EQ(t.records.size(), 2u);
    EXPECT_THAT(log.lines, ElementsAre(StartsWith("Respond: "), StartsWith("Exception Apator - ")));
}

struct RejectCase {
    const char* name;
    std::string reply;
    std::vector<std::string> lines;  // after the "Respond: " line
};

TEST(Reply, UnusableRepliesAreRejectedWithTheirLines) {
    // The first three replies are too short to be checked at all and add no line, even where the
    // checksum fits. A wrong stop byte does not hide a wrong length: both lines appear. The last
    // four have valid frames but less than the 12 header bytes after CI. For the cut header L is
    // 0x0E = 14, and 14 - 3 leaves 11. The application error fails for the same reason, with its
    // single byte 08.
    const std::vector<RejectCase> cases = {
        {"empty", "", {}},
        {"ack", "E5", {}},
        {"seven bytes", "68 01 01 68 08 08 16", {}},
        {"bad checksum", "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 38 16", {"Wrong CRC"}},
        {"bad stop and length",
         "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 37 00",
         {"Wrong STOP byte", "Wrong length in the header"}},
        {"application error",
         "68 04 04 68 08 01 70 08 81 16",
         {"Unexpected error in the telegram - 1 bytes of user data are too few for the fixed data header"}},
        {"eight bytes: no CI, no user data",
         "68 02 02 68 08 05 0D 16",
         {"Unexpected error in the telegram - 0 bytes of user data are too few for the fixed data header"}},
        {"nine bytes: CI only",
         "68 03 03 68 08 05 72 7F 16",
         {"Unexpected error in the telegram - 0 bytes of user data are too few for the fixed data header"}},
        {"header cut",
         "68 0E 0E 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 37 16",
         {"Unexpected error in the telegram - 11 bytes of user data are too few for the fixed data header"}},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        const auto bytes = hex(c.reply);
        const DecodedTelegram t = decode(bytes, log);
        EXPECT_FALSE(t.ok) << c.name;
        EXPECT_FALSE(t.headerRead) << c.name;
        EXPECT_FALSE(t.writesTable()) << c.name;
        // The lines below use the first log line and begin() + 1, so an empty log has to stop the
        // test here.
        ASSERT_FALSE(log.lines.empty());
        // The raw reply is logged before any check, so even an empty or broken one leaves its
        // bytes in the log.
        EXPECT_EQ(log.lines[0], "Respond: " + common::hexLine(bytes)) << c.name;
        EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 1, log.lines.end()), c.lines) << c.name;
    }
}

TEST(Reply, ZpaMainValueIsTheSumOfTwoFixedRecords) {
    const Header zpa{.manufacturer = kZpa, .medium = 0x02};
    common::LineLog log;
    const DecodedTelegram t =
        decode(rspUd("04 00 83 00 E8 03 00 00 00 00 04 00 83 00 C4 09 00 00", zpa), log, withSeparator(","));
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.row.value, "3,500");
    EXPECT_EQ(t.row.unit, "kWh");
    // This path reads the two positions directly and skips the record walk, so there are no
    // entries or report rows.
    EXPECT_THAT(t.records, IsEmpty());
    EXPECT_THAT(t.reportRows, IsEmpty());
    EXPECT_EQ(log.lines.size(), 1u);

    // An undecodable first record counts as 0; the unit is always the second one's.
    common::LineLog log2;
    // DIF 0D cannot be decoded at a fixed position, so the sum is 0 + 2500. VIF 0E makes the
    // second record MJ, which becomes the unit of the row.
    const DecodedTelegram t2 =
        decode(rspUd("0D 00 83 00 E8 03 00 00 00 00 04 00 0E 00 C4 09 00 00", zpa), log2);
    EXPECT_EQ(t2.row.value, "2500.000");
    EXPECT_EQ(t2.row.unit, "MJ");
    EXPECT_EQ(log2.lines.at(1), "Unrecognizable DIF value - not decoded, 1...");

    // Too short for the second record: not usable.
    common::LineLog log3;
    // The data ends at index 26, before the second record starts at 29. The header was already
    // read by then, so headerRead stays true although the reply as a whole is not ok.
    const DecodedTelegram t3 = decode(rspUd("04 00 83 00 E8 03 00 00", zpa), log3);
    EXPECT_FALSE(t3.ok);
    EXPECT_TRUE(t3.headerRead);
    EXPECT_FALSE(t3.writesTable());
    EXPECT_EQ(log3.lines.back(), "Unknown exception decoding ZPA meter...");
}

TEST(Reply, FullReadWritesTheReportOnly) {
    common::LineLog log;
    // Filler, volume and a 1F block pass through the walk. The report frames its output: identity
    // lines come first, then the records in order, then the decoding time and an empty line.
    const DecodedTelegram t = decode(rspUd("2F 04 13 39 30 00 00 1F AA", {.version = 0x21, .status = 0x04}),
                                     log, fullRead("08:09:10", "01.02.2025"));
    EXPECT_TRUE(t.ok);
    EXPECT_TRUE(t.fullRead);
    // A good reply is not enough for the table; a full read keeps the row out of it, and the value
    // cell is not filled either.
    EXPECT_FALSE(t.writesTable());
    EXPECT_TRUE(t.moreRecords);
    EXPECT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.row.value, "");
    EXPECT_THAT(
        t.reportLines,
        ElementsAre("ID:12345678, Mfr: ABC, Main medium: Water",
                    "Access counter: 85, Status: 04, Model: KVB-1", "DIF:2F, Idle filtering, skipping...",
                    "DIF,DIFE=04 ; VIF, VIFE=13 ; Instantenous value , 12.345 m3, ",
                    "DIF:1F, Manufacturer specific: AA ", "Decoded at 08:09:10, 01.02.2025", ""));
    EXPECT_THAT(t.reportRows,
                ElementsAre(ReportRow{"ID:12345678", "Mfr:ABC", "Main medium: Water",
                                      "Access Counter: 85, Status: 04, Model: KVB-1"},
                            ReportRow{"Instantenous value ", "12.345", "m3", ""},
                            ReportRow{"", "", "Manf. specific", "AA "},
                            ReportRow{"Decoded at 08:09:10, 01.02.2025", "", "", ""}, ReportRow{}));
    EXPECT_EQ(log.lines.size(), 1u);

    // ZPA meters go through the record walk on a full read.
    common::LineLog zpaLog;
    // The six record bytes are far too short for the fixed positions, so the decoding would fail
    // if a full read used them.
    const DecodedTelegram zpa =
        decode(rspUd("04 13 39 30 00 00", {.manufacturer = kZpa}), zpaLog, fullRead());
    EXPECT_EQ(zpa.records.size(), 1u);
}

}  // namespace
}  // namespace mbus

namespace mbus {
namespace {

// A list taken out of a result brings the store its texts live in, so it outlives the result.
// ASan would see a read of the freed store here if it did not.
TEST(ReplyTexts, ListsTakenOutOfATemporaryResultKeepTheirTexts) {
    common::LineLog log;
    const common::Bytes reply = test::rspUd("04 13 39 30 00 00 0D FD 0E 02 41 42");
    // The result is a temporary that is gone at the end of this statement. Only the store shared
    // with the list keeps the texts valid.
    const RecordList records = decodeTelegram(reply, {}, log).records;
    const ReportRowList rows = decodeTelegram(reply, {}, log).reportRows;
    DecodeOptions full;
    full.fullRead = true;
    full.timeText = "08:09:10";
    const ReportLineList lines = decodeTelegram(reply, full, log).reportLines;
    // The walk on its own must give the same guarantee for its entries as the whole decoder does.
    const RecordList fromWalk = decodeRecords(reply, {}, log).entries;

    // Fill the heap where the stores were, so a stale view would not read the old bytes.
    std::vector<std::string> noise;
    for (int i = 0; i < 64; ++i) noise.emplace_back(2000, '#');

    const RecordEntry volume{"1", "12.345", "m3", "", "04 ", "13", ""};
    const RecordEntry firmware{"2", "AB", "Firmware version No.", "", "0D ", "FD", "0E "};
    EXPECT_THAT(records, ElementsAre(volume, firmware));
    EXPECT_EQ(fromWalk, records);
    EXPECT_THAT(rows, ElementsAre(ReportRow{"Instantenous value ", "12.345", "m3", ""},
                                  ReportRow{"Instantenous value ", "AB", "Firmware version No.", ""}));
    // Two identity lines, two records, the time line and the empty line make six. The check is
    // fatal because the indexes below rely on it.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ID:12345678, Mfr: ABC, Main medium: Water");
    // The date was not set and decodeTelegram puts in no default, so the line ends after the
    // comma.
    EXPECT_EQ(lines[4], "Decoded at 08:09:10, ");

    // Copies share the store: the last one alive keeps it.
    std::optional<RecordList> first = records;
    const RecordList second = *first;
    first.reset();
    EXPECT_EQ(second[1].unit, "Firmware version No.");
    EXPECT_EQ(second.texts(), records.texts());
}

// A row can only be reached through a list that is still there: on a temporary result the
// accessors that hand out rows or iterators do not compile, so no row or view can dangle.
template <typename Result>
concept RowOfATemporary = requires(Result&& result) { std::move(result).records[0]; } ||
                          requires(Result&& result) { std::move(result).records.at(0); } ||
                          requires(Result&& result) { std::move(result).records.begin(); } ||
                          requires(Result&& result) { std::move(result).records.front(); } ||
                          requires(Result&& result) { std::move(result).reportRows.rows(); } ||
                          requires(Result&& result) { std::move(result).reportLines.back(); };
// The concept is true as soon as one of the accessors compiles, so this holds only if all of them
// are rejected.
static_assert(!RowOfATemporary<DecodedTelegram>);
// A const temporary needs its own check: it can bind to a const& accessor even when the &&
// overload is deleted.
static_assert(!RowOfATemporary<const DecodedTelegram>);
// The concept would also be false if a member were renamed or removed. This proves that the main
// accessors do compile on a named object, so the checks above keep their meaning.
static_assert(requires(const DecodedTelegram& t) {
    t.records[0];
    t.records.begin();
    t.reportRows.rows();
    t.reportLines.back();
});
// Counting needs no row, so it stays open to a temporary.
static_assert(requires(DecodedTelegram&& t) { std::move(t).records.size(); });

template <typename Result>
concept EntryOfATemporaryWalk = requires(Result&& result) { std::move(result).entries[0]; } ||
                                requires(Result&& result) { std::move(result).entries.begin(); };
// The entries of a walk are reached through a different result type, so the rule is checked for it
// separately.
static_assert(!EntryOfATemporaryWalk<RecordsResult>);

}  // namespace
}  // namespace mbus
