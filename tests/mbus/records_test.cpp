/*
 * Checks the walk over the variable data records of a reply, from the finished table entries down
 * to the cursor, the typed record reader and the text store. The walk tests wrap hex records in a
 * valid frame, run decodeRecords and compare entries, report rows, report lines and the
 * moreRecords flag. A recurring rule is that nothing is read past the data: a record that does not
 * fit ends the walk, and what was decoded before it stays. The reader and cursor tests use bare
 * bytes without a frame, so their offsets count from 0.
 */
#include "mbus/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telegrams.h"

namespace mbus {
namespace {

using test::hex;
using test::rspUd;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Each call has its own log and expects it to stay empty, so every test that uses this helper also
// checks that the walk is silent. A case that should log a line has to call decodeRecords
// directly.
RecordsResult walk(std::string_view records, RecordOptions options = {}, const test::Header& header = {}) {
    common::LineLog log;
    RecordsResult result = decodeRecords(rspUd(records, header), options, log);
    EXPECT_THAT(log.lines, IsEmpty()) << records;
    return result;
}

struct WalkCase {
    const char* name;
    std::string records;
    // The fields of an entry are number, value, unit, note, DIF with its DIFEs, VIF, and VIFEs.
    // The DIF and VIFE texts end each byte with a space; the VIF text has none.
    std::vector<RecordEntry> entries;
};

TEST(Records, WalkGivesOneEntryPerRecord) {
    // Integers come low byte first: 39 30 00 00 is 0x3039 = 12345, and VIF 13 counts litres, so
    // 12.345 m3. One byte is unsigned (FF is 255) while 32 bits are signed (FF FF FF FF is -1).
    // Date 01 3C holds day 1, month 12 from the low nibble of 3C, and year 3 * 8 = 24 from its
    // high nibble. A value that cannot be converted still gets an entry and uses up its data
    // bytes, so the record after it is read from the right place.
    const std::vector<WalkCase> cases = {
        {"volume", "04 13 39 30 00 00", {{"1", "12.345", "m3", "", "04 ", "13", ""}}},
        {"negative 32-bit", "04 13 FF FF FF FF", {{"1", "-0.001", "m3", "", "04 ", "13", ""}}},
        {"unsigned 8-bit", "01 13 FF", {{"1", "0.255", "m3", "", "01 ", "13", ""}}},
        {"fabrication number", "0C 78 78 56 34 12", {{"1", "12345678", "Fabr. No.", "", "0C ", "78", ""}}},
        {"bad BCD digit", "0C 13 1A 00 00 00", {{"1", "Exception ", "m3", "", "0C ", "13", ""}}},
        {"DIFE", "84 10 13 39 30 00 00", {{"1", "12.345", "m3", "", "84 10 ", "13", ""}}},
        {"DIFE chain", "C4 80 40 13 39 30 00 00", {{"1", "12.345", "m3", "", "C4 80 40 ", "13", ""}}},
        {"VIFE chain", "04 93 BC 3C 39 30 00 00", {{"1", "12.345", "m3", "", "04 ", "93", "BC 3C "}}},
        {"date G", "02 6C 01 3C", {{"1", "1.12.24", "Time point", "Date (dd.mm.yyyy)", "02 ", "6C", ""}}},
        {"date F",
         "04 6D 05 08 01 3C",
         {{"1", "8:05, 1.12.24", "Time point", "Date and time (hh:mm, dd.mm.yyyy)", "04 ", "6D", ""}}},
        {"date with too short a coding",
         "01 6D 05 02 13 01 00",
         {{"1", "Exception decoding DateTime", "Time point", "Date and time (hh:mm, dd.mm.yyyy)", "01 ", "6D",
           ""},
          {"2", "0.001", "m3", "", "02 ", "13", ""}}},
        {"idle fillers", "2F 2F 04 13 39 30 00 00 2F", {{"1", "12.345", "m3", "", "04 ", "13", ""}}},
        {"LVAR text",
         "0D FD 0E 05 31 2E 32 2E 33",
         {{"1", "1.2.3", "Firmware version No.", "", "0D ", "FD", "0E "}}},
        // A meter's texts never put a control character (a line break, a terminal's CSI) in a cell.
        {"LVAR text with control characters",
         "0D 13 0B 3B 45 0D 0A 39 3B 3D 1B 7F C2 9B",
         {{"1", ";E\\x0D\\x0A9;=\\x1B\\x7F\\xC2\\x9B", "m3", "", "0D ", "13", ""}}},
        {"plain text unit with control characters",
         "04 7C 03 41 0A 43 39 30 00 00",
         {{"1", "12345.000", "A\\x0AC", "text", "04 ", "7C", "03 41 0A 43 "}}},
        {"64-bit",
         "07 13 01 02 03 04 05 06 07 08",
         {{"1", "64-bit integer not supported, but hex is: 0x0807060504030201", "m3", "", "07 ", "13", ""}}},
        {"real", "05 5B 00 00 C8 41", {{"1", "25.00000", "deg. C", "Flow Temp.", "05 ", "5B", ""}}},
        {"real NaN",
         "05 5B 00 00 80 FF",
         {{"1", "NaN or Infinite", "deg. C", "Flow Temp.", "05 ", "5B", ""}}},
        {"no data then more",
         "00 13 01 13 05",
         {{"1", "No data ", "m3", "", "00 ", "13", ""}, {"2", "0.005", "m3", "", "01 ", "13", ""}}},
        {"extension FB", "02 FB 09 01 00", {{"1", "1.000", "GJ", "", "02 ", "FB", "09 "}}},
        {"plain text",
         "04 7C 03 41 42 43 39 30 00 00",
         {{"1", "12345.000", "ABC", "text", "04 ", "7C", "03 41 42 43 "}}},
        {"plain text of length 0",
         "04 7C 00 39 30 00 00",
         {{"1", "12345.000", "Not supported", "", "04 ", "7C", "00 "}}},
        {"plain text with VIFE after it",
         "02 FC 03 48 52 25 74 E8 03",
         {{"1", "1000.000", "VIF is user ASCII string: HR%", "text", "02 ", "FC", "03 48 52 25 74 "}}},
        {"plain text ending the data",
         "00 7C 01 41",
         {{"1", "No data ", "A", "text", "00 ", "7C", "01 41 "}}},
        // A record that does not fit ends the walk without an entry (more cases below).
        {"record without data before the checksum",
         "04 13 39 30 00 00 00 13",
         {{"1", "12.345", "m3", "", "04 ", "13", ""}}},
        {"nothing", "", {}},
        {"only fillers", "2F 2F 2F", {}},
    };
    for (const auto& c : cases) {
        // The trace also labels a failure of the log check inside walk, which does not know the
        // case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.records).entries, c.entries);
    }
}

// A record cut short by the checksum after one that fits: only the first one is listed.
TEST(Records, ARecordThatDoesNotFitEndsTheWalkWithoutAnEntry) {
    // Each cut asks for at least one byte that would have to come from the checksum or beyond. The
    // length can be missing at any stage: 84 90 still wants a DIFE or VIF, 02 FC 01 41 wants the
    // VIFE that bit 7 of FC announces after the text, and 0D 7C 01 41 wants the LVAR byte.
    const struct {
        const char* name;
        const char* cut;
    } cases[] = {
        {"VIF would be the checksum", "04"},
        {"DIFE chain into the checksum", "84 90"},
        {"VIFE chain into the checksum", "04 93 BC"},
        {"data past the end", "04 13 39 30"},
        {"LVAR past the end", "0D FD 0E 05 31 2E"},
        {"LVAR byte missing", "0D 7C 01 41"},
        {"text past the end", "04 7C 09 41 42"},
        {"text length missing", "04 7C"},
        {"VIFE after text missing", "02 FC 01 41"},
    };
    const std::vector<RecordEntry> first{{"1", "0.005", "m3", "", "01 ", "13", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record before the cut must survive unchanged, and walk checks that the cut itself
        // leaves no line in the log.
        EXPECT_EQ(walk(std::string("01 13 05 ") + c.cut).entries, first);
    }
}

TEST(Records, ManufacturerSpecificDataEndsTheWalk) {
    // After DIF 1F the bytes 01 02 03 are one opaque block; they must not be parsed as a record
    // with DIF 01. The block takes the next record number.
    const RecordsResult more = walk("04 13 39 30 00 00 1F 01 02 03");
    EXPECT_THAT(more.entries, ElementsAre(RecordEntry{"1", "12.345", "m3", "", "04 ", "13", ""},
                                          RecordEntry{"2", "01 02 03 ", "", "Manf. secific", "", "", ""}));
    EXPECT_EQ(more.moreRecords, true);
    EXPECT_EQ(more.reportRows.back(), (ReportRow{"", "", "Manf. specific", "01 02 03 "}));

    const RecordsResult last = walk("0F 01 02 03");
    EXPECT_THAT(last.entries, ElementsAre(RecordEntry{"1", "01 02 03 ", "", "Manf. secific", "", "", ""}));
    EXPECT_EQ(last.moreRecords, false);

    // Any DIF with the low nibble F, and a bare DIF just before the checksum.
    const RecordsResult anyF = walk("8F 04 13 00");
    // Bit 7 of 8F does not start a DIFE chain here: 04 belongs to the block.
    EXPECT_EQ(anyF.entries.at(0).value, "04 13 00 ");
    const RecordsResult bare = walk("7F");
    EXPECT_EQ(bare.entries.at(0).value, "");
    // 7F has bit 4 set just as 1F has, yet it does not announce more records, so a test of that
    // single bit would be wrong.
    EXPECT_EQ(bare.moreRecords, false);
    EXPECT_EQ(walk("1F").moreRecords, true);

    // Without such a block the flag is left alone.
    EXPECT_EQ(walk("04 13 39 30 00 00").moreRecords, std::nullopt);
}

TEST(Records, ReportRowsAlwaysAndLinesOnlyOnAFullRead) {
    // One filler, a record with a DIFE, a text record and a manufacturer block, so that each kind
    // of report output occurs once or more.
    const std::string records = "2F 84 10 13 39 30 00 00 0D FD 0E 02 41 42 1F 01 02";
    const RecordsResult plain = walk(records);
    EXPECT_THAT(plain.reportLines, IsEmpty());
    EXPECT_THAT(plain.reportRows,
                ElementsAre(ReportRow{"Instantenous value, Extension Storage is: 0, Tariff is: 1 ", "12.345",
                                      "m3", ""},
                            ReportRow{"Instantenous value ", "AB", "Firmware version No.", ""},
                            ReportRow{"", "", "Manf. specific", "01 02 "}));

    const RecordsResult full = walk(records, {.fullRead = true});
    // The filler appears here as a line of its own, although it has neither a report row nor an
    // entry.
    EXPECT_THAT(
        full.reportLines,
        ElementsAre(
            "DIF:2F, Idle filtering, skipping...",
            "DIF,DIFE=84 10 ; VIF, VIFE=13 ; Instantenous value, Extension Storage is: 0, Tariff is: 1 "
            ", 12.345 m3, ",
            "DIF,DIFE=0D ; VIF, VIFE=FD 0E ; Instantenous value , AB Firmware version No., ",
            "DIF:1F, Manufacturer specific: 01 02 "));
    // A full read adds lines; it must not change the entries or their numbering.
    EXPECT_EQ(full.entries, plain.entries);
}

TEST(Records, DescriptionNamesFunctionStorageAndTariff) {
    EXPECT_EQ(recordDescription(0x04, 0), "Instantenous value ");
    EXPECT_EQ(recordDescription(0x14, 0), "Maximum value ");
    EXPECT_EQ(recordDescription(0x44, 0), "Storage number, Instantenous value ");
    // The DIFE holds the storage in its low nibble and the tariff in bits 4 and 5: 0x39 is storage
    // 9, tariff 3. The text shows that nibble as it is, whereas RecordReader shifts it left by one
    // to make room for bit 6 of the DIF.
    EXPECT_EQ(recordDescription(0x84, 0x10), "Instantenous value, Extension Storage is: 0, Tariff is: 1 ");
    EXPECT_EQ(recordDescription(0xB4, 0x39),
              "Value during error state, Extension Storage is: 9, Tariff is: 3 ");
    EXPECT_EQ(recordDescription(0xF4, 0x4A),
              "Storage number, Value during Error state, Extension Storage is: , Tariff is: 0 ");
}

TEST(Records, DecimalSeparatorIsTheCallers) {
    const RecordsResult comma = walk("04 13 39 30 00 00", {.decimalSeparator = ","});
    EXPECT_EQ(comma.entries.at(0).value, "12,345");
}

// Manufacturer-specific block of `size` bytes (DIF 0F first) with the litre counter at `at`.
std::string apatorBlock(std::size_t size, std::size_t at, const std::string& counter = "39 30 00 00") {
    std::string out = "0F";
    // Both size and position count from the DIF, which is byte 0. The counter must be four bytes
    // long, because the index moves on by 4 after it; otherwise the block size, and with it the L
    // field that selects the counter position, would be off.
    for (std::size_t i = 1; i < size;) {
        if (i == at) {
            out += " " + counter;
            i += 4;
        } else {
            out += " 00";
            ++i;
        }
    }
    return out;
}

TEST(Records, ApatorCounterInTheManufacturerBlock) {
    const test::Header apator{.manufacturer = "01 06"};
    const RecordOptions on{.decodeApator = true};

    // L = 3 + 12 header bytes + records: 0x3E puts the counter at DIF + 12.
    const RecordsResult shortFrame = walk(apatorBlock(0x3E - 15, 12), on, apator);
    ASSERT_EQ(shortFrame.entries.size(), 2u);
    EXPECT_EQ(shortFrame.entries[1], (RecordEntry{"2", "12.345", "m3", "Apator", "", "", ""}));
    EXPECT_EQ(shortFrame.reportRows.size(), 1u);  // no report row for the Apator entry

    // L = 0x50 moves the counter to DIF + 29. Four FF bytes are -1, so the counter is signed like
    // a 32-bit record.
    const RecordsResult longFrame = walk(apatorBlock(0x50 - 15, 29, "FF FF FF FF"), on, apator);
    ASSERT_EQ(longFrame.entries.size(), 2u);
    EXPECT_EQ(longFrame.entries[1].value, "-0.001");

    EXPECT_EQ(walk(apatorBlock(0x40 - 15, 12), on, apator).entries.size(), 1u);  // L = 64: no counter
    EXPECT_EQ(walk(apatorBlock(0x3E - 15, 12), {}, apator).entries.size(), 1u);  // setting off
    EXPECT_EQ(walk(apatorBlock(0x3E - 15, 12), on).entries.size(), 1u);          // another maker

    // A counter beyond the data: the failure line, no entry, and the walk ends without setting
    // the flag, so a multi-telegram read does not go on fetching.
    common::LineLog log;
    const RecordsResult cut = decodeRecords(rspUd("1F 01 02", apator), on, log);
    EXPECT_EQ(cut.entries.size(), 1u);
    EXPECT_EQ(cut.moreRecords, std::nullopt);
    EXPECT_THAT(log.lines, ElementsAre(StartsWith("Exception Apator - ")));
}

TEST(Records, WalkFromAnotherStart) {
    common::LineLog log;
    const common::Bytes reply = rspUd("01 13 05 01 13 06");
    // The records start at index 19 and the first one takes three bytes, so 22 is the DIF of the
    // second.
    const RecordsResult second = decodeRecords(reply, {}, log, 22);
    EXPECT_EQ(second.entries.at(0).value, "0.006");
    // A start beyond the reply, or a reply too short to hold records, gives an empty list instead
    // of an exception.
    EXPECT_THAT(decodeRecords(reply, {}, log, 400).entries, IsEmpty());
    EXPECT_THAT(decodeRecords(hex("68 16"), {}, log).entries, IsEmpty());
}

}  // namespace
}  // namespace mbus

namespace mbus {
namespace {

TEST(Cursor, EveryStepStaysInsideTheSpan) {
    const common::Bytes bytes = test::hex("84 90 40 13 FF");
    ByteCursor cursor(bytes);
    EXPECT_EQ(cursor.takeChain()->size(), 3u);  // 84 90 40: the last has bit 7 clear
    // 13 has bit 7 clear, so it is a chain of one byte.
    EXPECT_EQ(cursor.takeChain()->size(), 1u);
    EXPECT_FALSE(cursor.takeChain());  // FF asks for one more byte that is not there
    EXPECT_EQ(cursor.pos(), 4u);                // a failed step leaves the position
    EXPECT_FALSE(cursor.take(2));
    EXPECT_EQ(cursor.take(1)->front(), 0xFF);
    EXPECT_TRUE(cursor.atEnd());
    EXPECT_FALSE(cursor.peek());
    // Taking zero bytes succeeds even at the end. The result is present but empty, which differs
    // from the failed take above.
    EXPECT_TRUE(cursor.take(0));
    EXPECT_TRUE(cursor.takeRest().empty());
    ByteCursor past(bytes, 9);
    // The start 9 lies behind the 5 bytes. The remainder must be 0, since an unsigned 5 - 9 would
    // wrap to a huge count.
    EXPECT_EQ(past.remaining(), 0u);
    EXPECT_TRUE(past.takeRest().empty());
}

TEST(RecordReaderTest, TypedRecordCarriesItsFieldsAndNumber) {
    // DIF C4 (storage bit, 32-bit), DIFE 93 (storage 3, tariff 1), DIFE 40 (subunit 1), VIF 93 3C.
    const common::Bytes data = test::hex("2F C4 93 40 93 3C 39 30 00 00 0F 01 02");
    RecordReader reader(data, 0);
    EXPECT_EQ(reader.next()->kind, Record::Kind::IdleFiller);
    const auto rec = reader.next();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->kind, Record::Kind::Data);
    EXPECT_EQ(rec->offset, 1u);
    EXPECT_EQ(rec->function, 0);
    // Bit 6 of the DIF is the lowest storage bit and the first DIFE adds its nibble above it: 1 +
    // 6 = 7.
    EXPECT_EQ(rec->storage, 1u + (3u << 1));
    EXPECT_EQ(rec->tariff, 1u);
    // Each DIFE adds one subunit bit. The first has it clear and the second has it set, at weight
    // 2.
    EXPECT_EQ(rec->subunit, 2u);  // second DIFE's subunit bit
    EXPECT_EQ(rec->difBytes.size(), 3u);
    EXPECT_EQ(rec->vif, 0x93);
    EXPECT_EQ(rec->vifeBytes.size(), 1u);
    // The VIF keeps its extension bit in the record, but the unit is the one that plain 13 has.
    EXPECT_EQ(rec->vifRow.unit, "m3");
    EXPECT_EQ(rec->value.kind, ScaledValue::Kind::Integer);
    EXPECT_EQ(rec->value.magnitude, 12345u);
    // The integer and its power of ten are kept apart, so 12345 stays exact until number()
    // combines them.
    EXPECT_EQ(rec->value.exponent, -3);
    EXPECT_DOUBLE_EQ(rec->value.number(), 12.345);
    const auto maker = reader.next();
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->kind, Record::Kind::ManufacturerData);
    EXPECT_EQ(maker->data.size(), 2u);
    EXPECT_FALSE(reader.next());

    // A record cut short ends the walk for good.
    const common::Bytes cut = test::hex("04 13 39 30");
    RecordReader cutReader(cut, 0);
    EXPECT_FALSE(cutReader.next());
    // The second call checks that the reader stays finished and does not resume inside the cut
    // record.
    EXPECT_FALSE(cutReader.next());
}

}  // namespace
}  // namespace mbus

namespace mbus {
namespace {

// Texts added after the first kilobyte go into further chunks; none of the earlier ones moves.
TEST(TextStore, ViewsStayValidAcrossChunks) {
    TextStore store;
    std::vector<std::pair<std::string, std::string_view>> added;
    // The 400 texts of 1 to 37 characters add up to about 7 kB, enough for several chunks.
    for (int i = 0; i < 400; ++i) {
        std::string text(static_cast<std::size_t>(1 + i % 37), static_cast<char>('a' + i % 26));
        if (i == 200) text.assign(5000, 'x');  // longer than a chunk
        added.emplace_back(text, store.add(text));
    }
    // The views are compared only after the last add, so a chunk that moved or was reused along
    // the way would show up here.
    for (const auto& [text, view] : added) EXPECT_EQ(view, text);
    EXPECT_TRUE(store.add("").empty());
}

}  // namespace
}  // namespace mbus
