#include "mbus/vif.h"

#include <gtest/gtest.h>

#include "telegrams.h"

namespace mbus {
namespace {

using test::hex;

// One unit and quantity, and the codes that show it, each with its multiplier.
struct VifCase {
    struct Code {
        const char* bytes;  // VIF first, then what follows it
        double multiplier = 1;
    };
    const char* unit;
    const char* quantity;
    std::vector<Code> codes;
};

TEST(Vif, LookupGivesUnitQuantityAndMultiplier) {
    const std::vector<VifCase> cases = {
        // "93 3C": VIFEs do not change a primary code.
        {"m3", "", {{"13", 1e-3}, {"93 3C", 1e-3}, {"10", 1e-6}, {"17", 10}}},
        {"kWh", "", {{"00", 1e-6}, {"03", 1e-3}, {"06", 1}, {"07", 10}}},
        {"kJ", "", {{"08", 1e-3}, {"0D", 100}}},
        {"MJ", "", {{"0E", 1}, {"0F", 10}}},
        {"On Time", "seconds", {{"20"}}},
        {"On Time", "hours", {{"22"}}},
        {"Operating Time", "days", {{"27"}}},
        {"W", "", {{"28", 1e-3}, {"2D", 100}}},
        {"kW", "", {{"2E", 1}, {"2F", 10}}},
        {"J/h", "", {{"30", 1}, {"36", 1e6}}},
        {"l/h", "Debit", {{"38", 1e-3}, {"3F", 1e4}}},
        {"deg. C", "Flow Temp.", {{"58", 1e-3}, {"5B", 1}}},
        {"deg. C", "Return Temp.", {{"5D", 1e-2}}},
        {"deg. K", "TDiff", {{"61", 1e-2}}},
        {"deg. C", "External Temperature", {{"67", 1}}},
        {"mbar", "", {{"68", 1}, {"6A", 100}}},
        {"Time point", "Date (dd.mm.yyyy)", {{"6C"}}},
        {"Time point", "Date and time (hh:mm, dd.mm.yyyy)", {{"ED 00"}}},
        {"N/A", "", {{"6E"}}},
        {"Average duration", "", {{"70"}}},
        {"Actuality Duration", "", {{"74"}}},
        {"Fabr. No.", "", {{"78"}}},
        // Codes the tables leave out; 0xF0..0xFA have no table.
        {"Not supported", "", {{"18"}, {"37"}, {"40"}, {"6B"}, {"79"}, {"7D"}, {"F8"}, {"FA 00"}}},
        {"Readout - not supported for now", "", {{"7E"}, {"FE 00"}}},
        {"Manufacturer specific", "", {{"7F"}, {"FF 01"}}},
        // Extension FD: m always 1, power of ten only named.
        {"Volts, 10^-1", "", {{"FD 48"}}},
        {"Volts, 10^-9", "", {{"FD 40"}}},
        {"Volts, 10^6", "", {{"FD 4F"}}},
        {"Ampers, 10^-12", "", {{"FD 50"}}},
        {"Ampers, 10^-7", "", {{"FD 55"}}},
        {"VIF not supported", "", {{"FD 14"}, {"FD 56"}}},
        {"Firmware version No.", "", {{"FD 8E 00"}}},  // bit 7 of the VIFE is masked
        {"Access Number", "", {{"FD 08"}}},
        {"Error flags", "", {{"FD 17"}}},
        {"Digitial Output (binary)", "", {{"FD 1A"}}},
        {"Dimensionless", "", {{"FD 3A"}}},
        {"Credit in currency units", "", {{"FD 02"}}},
        {"Debit in currency units", "", {{"FD 06"}}},
        // Extension FB.
        {"kWh", "", {{"FB 00", 100}, {"FB 01", 1000}}},
        {"GJ", "", {{"FB 08", 0.1}, {"FB 09", 1}}},
        {"m3", "", {{"FB 11", 1000}}},
        {"kW", "", {{"FB 29", 1000}}},
        {"Flow Temperature, deg. F", "", {{"FB 5A", 0.1}}},
        {"Flow Temperature, F", "", {{"FB 5B", 1}}},
        {"Return Temperature, deg. F", "", {{"FB 5C", 1e-3}}},
        {"Temp. difference, deg. F", "", {{"FB 62", 0.1}}},
        {"Temp. difference, F", "", {{"FB 63", 1}}},
        {"External temperature, deg. F", "", {{"FB 67", 1}}},
        {"Reserved", "", {{"FB 02"}, {"FB 2A"}, {"FB 6F"}}},
        {"VIF not supported", "", {{"FB 12"}, {"FB 57"}, {"FB 7F"}, {"FB"}}},  // "FB": no VIFE to read
        // Plain text, kept in the order received.
        {"ABC", "text", {{"7C 03 41 42 43"}}},
        {"Not supported", "", {{"7C 00"}}},
        {"VIF is user ASCII string: HR%", "text", {{"FC 03 48 52 25 74"}}},
    };
    for (const auto& c : cases) {
        for (const auto& code : c.codes) {
            SCOPED_TRACE(code.bytes);
            const common::Bytes bytes = hex(code.bytes);
            const VifInfo info = lookupVif(bytes, 0);
            EXPECT_EQ(info.unit, c.unit);
            EXPECT_EQ(info.quantity, c.quantity);
            EXPECT_DOUBLE_EQ(info.multiplier, code.multiplier);
        }
    }
}

TEST(Vif, PlainTextReportsItsLengthAndNeverReadsPastTheEnd) {
    const common::Bytes text = hex("7C 03 41 42 43");
    EXPECT_TRUE(lookupVif(text, 0).plainText);
    EXPECT_EQ(lookupVif(text, 0).textLength, 3u);

    // Text cut short by the caller's end: the length still tells that it does not fit.
    const VifInfo cut = lookupVif(std::span(text).first(3), 0);
    EXPECT_EQ(cut.unit, "A");
    EXPECT_EQ(cut.textLength, 3u);

    const VifInfo lengthMissing = lookupVif(std::span(text).first(1), 0);
    EXPECT_TRUE(lengthMissing.plainText);
    EXPECT_EQ(lengthMissing.unit, "Not supported");
    EXPECT_EQ(lookupVif(text, 9).unit, "Not supported");
}

}  // namespace
}  // namespace mbus
