/*
 * Checks the lookups that turn header bytes of a meter reply into manufacturer, medium, model and
 * pulse width texts, and the decoder that reads one value at a fixed index of the reply. Table
 * tests loop over inputs and print the input on a failure. The index tests build a frame with
 * rspUd, where record bytes start at index 19, and pass a LineLog to see which failures leave a
 * line. The last test checks which maker rules apply to which header values.
 */
#include "mbus/maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "telegrams.h"

namespace mbus {
namespace {

using test::rspUd;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The bytes come low byte first and hold three 5-bit letters, each offset by 64: 0x43, 0x04 is
// 0x0443, groups 1, 2, 3, so ABC. Bit 15 stays in the first group, so 0x8000 gives 32 + 64 = 96,
// the backquote.
TEST(Maker, ManufacturerLetters) {
    EXPECT_EQ(manufacturerName(0x43, 0x04), "ABC");
    EXPECT_EQ(manufacturerName(0x01, 0x06), "APA");
    EXPECT_EQ(manufacturerName(0x00, 0x00), "@@@");
    EXPECT_EQ(manufacturerName(0x00, 0x80), "`@@");     // bit 15 is not masked
    EXPECT_EQ(manufacturerName(0xFF, 0xFF), "\x90__");  // letter code 127
    EXPECT_EQ(manufacturerName(0xFF, 0xFB), "~__");
}

TEST(Maker, MediumNames) {
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0x00, "Other"},   {0x02, "Electricity"}, {0x07, "Water"},    {0x0F, "Unknown"},
        {0x10, "Unknown"}, {0x16, "Cold water"},  {0x18, "Pressure"}, {0x19, "A/D converter"},
        {0x1A, "Unknown"}, {0xFF, "Unknown"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(mediumName(code), text) << int(code);
    // These compare addresses: a medium must point at the shared unit list itself, not at an equal
    // copy.
    EXPECT_EQ(mediumOf(0x04).mainUnits, &kEnergyUnits);
    EXPECT_EQ(mediumOf(0x16).mainUnits, &kVolumeUnits);
    EXPECT_EQ(mediumOf(0x18).mainUnits, &kPressureUnits);
    EXPECT_EQ(mediumOf(0x30).mainUnits, &kOtherUnits);
}

// The high nibble of the version picks the letter and the low nibble is the digit: 0x39 is KVC-9.
// A low nibble above 9 (0x1B) or a high nibble of 0 or 4 gives Unknown.
TEST(Maker, ModelAndPulseWidth) {
    const std::vector<std::pair<std::uint8_t, std::string>> models = {
        {0x15, "KVA-5"},   {0x20, "KVB-0"},   {0x39, "KVC-9"},
        {0x1B, "Unknown"}, {0x45, "Unknown"}, {0x05, "Unknown"},
    };
    for (const auto& [version, text] : models) EXPECT_EQ(modelText(version), text) << int(version);
    // The low nibble is ignored (0x2F is 5ms), but bit 4 counts: 0x10 is Unknown, not "Not
    // supported".
    const std::vector<std::pair<std::uint8_t, std::string>> widths = {
        {0x00, "Not supported"}, {0x2F, "5ms"},          {0x40, "10ms"},    {0x61, "20ms"},    {0x80, "50ms"},
        {0xA0, "100ms"},         {0xE0, "default 50ms"}, {0x10, "Unknown"}, {0xF0, "Unknown"},
    };
    for (const auto& [status, text] : widths) EXPECT_EQ(pulseWidthText(status), text) << int(status);
}

// Two ZPA records: DIF at 19 and 29, VIF at 21 and 31, data from 23 and 33.
std::string zpaRecords(const std::string& first, const std::string& second) {
    return first + " " + second;
}

TEST(Maker, DecodeRecordAtReadsTheFixedPositions) {
    const test::Header zpa{.manufacturer = "01 6A"};
    common::LineLog log;
    const common::Bytes reply =
        rspUd(zpaRecords("04 00 83 00 E8 03 00 00 00 00", "0C 00 0E 00 78 56 34 12 00 00"), zpa);
    // The index names the first data byte; DIF and VIF lie 4 and 2 bytes before it. 0x03E8 is 1000
    // Wh, printed as 1.000 kWh.
    const ValueAndUnit first = decodeRecordAt(reply, 23, ".", log);
    EXPECT_EQ(first.value, "1.000");
    EXPECT_EQ(first.unit, "kWh");
    const ValueAndUnit second = decodeRecordAt(reply, 33, ",", log);
    EXPECT_EQ(second.value, "12345678,000");  // BCD, P = 8 whatever the width
    EXPECT_EQ(second.unit, "MJ");
    EXPECT_THAT(log.lines, IsEmpty());
}

struct RecordAtCase {
    std::string record;  // DIF, pad, VIF, pad, data
    std::string value;
    std::string unit;
    bool logged;
};

TEST(Maker, DecodeRecordAtCodings) {
    const std::vector<RecordAtCase> cases = {
        {"04 00 F3 00 15 CD 5B 07", "123456.790", "kWh", false},  // only the VIF low nibble counts; P = 8
        {"01 00 06 00 FF", "255.000", "kWh", false},
        {"05 00 06 00 00 00 C8 41", "25.00000", "kWh", false},
        {"0C 00 06 00 1A 00 00 00", "", "", false},  // conversion failure: silent
        {"00 00 06 00", "", "", true},
        {"07 00 06 00", "", "", true},
        {"08 00 06 00", "", "", true},
        {"0D 00 06 00", "", "", true},
        {"0F 00 06 00", "", "", true},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        // The eight zero bytes keep cases with little or no data clear of the length check, so
        // each one tests its coding.
        const ValueAndUnit v = decodeRecordAt(rspUd(c.record + " 00 00 00 00 00 00 00 00"), 23, ".", log);
        EXPECT_EQ(v.value, c.value) << c.record;
        EXPECT_EQ(v.unit, c.unit) << c.record;
        if (c.logged)
            EXPECT_THAT(log.lines, ElementsAre("Unrecognizable DIF value - not decoded, 1...")) << c.record;
        else
            EXPECT_THAT(log.lines, IsEmpty()) << c.record;
    }
}

TEST(Maker, DecodeRecordAtNeverReadsPastTheData) {
    common::LineLog log;
    // The frame is 27 bytes long, so four bytes from index 23 would exist: E8, 03, the checksum
    // and the stop byte. The throw shows that the limit is the end of the data, not of the buffer.
    EXPECT_THROW(decodeRecordAt(rspUd("04 00 06 00 E8 03"), 23, ".", log), std::out_of_range);
    EXPECT_THROW(decodeRecordAt(rspUd(""), 33, ".", log), std::out_of_range);
    EXPECT_THROW(decodeRecordAt(common::Bytes{0x68}, 23, ".", log), std::out_of_range);
}

}  // namespace
}  // namespace mbus

namespace mbus {
namespace {

struct RuleCase {
    MakerRule rule;
    const char letters[4];
    std::uint8_t version;
    std::uint8_t medium;
    bool applies;
};

TEST(Maker, RulesAreKeyedByMakerVersionAndMedium) {
    const std::vector<RuleCase> cases = {
        {MakerRule::PulseWidth, "HLV", 0x25, 0x00, true},
        {MakerRule::PulseWidth, "HLV", 0x2A, 0x00, false},  // no model: no pulse width
        {MakerRule::PulseWidth, "HLW", 0x25, 0x00, false},
        {MakerRule::Model, "BMT", 0x01, 0x07, true},   // water
        {MakerRule::Model, "BMT", 0x01, 0x03, true},   // gas: also counted in m3
        {MakerRule::Model, "BMT", 0x01, 0x02, false},  // electricity
        {MakerRule::FixedRecordSum, "ZPA", 0x00, 0x02, true},
        {MakerRule::FixedRecordSum, "ZPB", 0x00, 0x02, false},
        {MakerRule::ApatorVolume, "APA", 0x00, 0x07, true},
        {MakerRule::ApatorVolume, "HLV", 0x00, 0x07, false},
    };
    for (const auto& c : cases) {
        // A null row means that the rule does not apply to this maker, version and medium.
        const MakerRow* row = makerRule(c.rule, makerCode(c.letters), c.version, c.medium);
        EXPECT_EQ(row != nullptr, c.applies) << c.letters << " " << int(c.version) << " " << int(c.medium);
    }
    EXPECT_EQ(makerCode(0x43, 0x04), makerCode("ABC"));
    EXPECT_EQ(manufacturerName(0x01, 0x6A), "ZPA");
}

}  // namespace
}  // namespace mbus
