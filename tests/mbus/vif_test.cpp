#include "mbus/vif.h"

#include <gtest/gtest.h>

#include "telegrams.h"

namespace mbus {
namespace {

using test::hex;

struct VifCase {
    std::string bytes;  // VIF first, then what follows it
    std::string unit;
    std::string quantity;
    double multiplier;
};

TEST(Vif, LookupGivesUnitQuantityAndMultiplier) {
    const std::vector<VifCase> cases = {
        {"13", "m3", "", 1e-3},
        {"93 3C", "m3", "", 1e-3},  // VIFEs do not change a primary code
        {"10", "m3", "", 1e-6},
        {"17", "m3", "", 10},
        {"00", "kWh", "", 1e-6},
        {"03", "kWh", "", 1e-3},
        {"06", "kWh", "", 1},
        {"07", "kWh", "", 10},
        {"08", "kJ", "", 1e-3},
        {"0D", "kJ", "", 100},
        {"0E", "MJ", "", 1},
        {"0F", "MJ", "", 10},
        {"20", "On Time", "seconds", 1},
        {"22", "On Time", "hours", 1},
        {"27", "Operating Time", "days", 1},
        {"28", "W", "", 1e-3},
        {"2D", "W", "", 100},
        {"2E", "kW", "", 1},
        {"2F", "kW", "", 10},
        {"30", "J/h", "", 1},
        {"36", "J/h", "", 1e6},
        {"38", "l/h", "Debit", 1e-3},
        {"3F", "l/h", "Debit", 1e4},
        {"58", "deg. C", "Flow Temp.", 1e-3},
        {"5B", "deg. C", "Flow Temp.", 1},
        {"5D", "deg. C", "Return Temp.", 1e-2},
        {"61", "deg. K", "TDiff", 1e-2},
        {"67", "deg. C", "External Temperature", 1},
        {"68", "mbar", "", 1},
        {"6A", "mbar", "", 100},
        {"6C", "Time point", "Date (dd.mm.yyyy)", 1},
        {"ED 00", "Time point", "Date and time (hh:mm, dd.mm.yyyy)", 1},
        {"6E", "N/A", "", 1},
        {"70", "Average duration", "", 1},
        {"74", "Actuality Duration", "", 1},
        {"78", "Fabr. No.", "", 1},
        // Codes the tables leave out.
        {"18", "Not supported", "", 1},
        {"37", "Not supported", "", 1},
        {"40", "Not supported", "", 1},
        {"6B", "Not supported", "", 1},
        {"79", "Not supported", "", 1},
        {"7D", "Not supported", "", 1},
        {"F8", "Not supported", "", 1},  // 0xF0..0xFA have no table
        {"FA 00", "Not supported", "", 1},
        {"7E", "Readout - not supported for now", "", 1},
        {"FE 00", "Readout - not supported for now", "", 1},
        {"7F", "Manufacturer specific", "", 1},
        {"FF 01", "Manufacturer specific", "", 1},
        // Extension FD: m always 1, power of ten only named.
        {"FD 48", "Volts, 10^-1", "", 1},
        {"FD 40", "Volts, 10^-9", "", 1},
        {"FD 4F", "Volts, 10^6", "", 1},
        {"FD 50", "Ampers, 10^-12", "", 1},
        {"FD 55", "Ampers, 10^-7", "", 1},
        {"FD 14", "VIF not supported", "", 1},
        {"FD 56", "VIF not supported", "", 1},
        {"FD 8E 00", "Firmware version No.", "", 1},  // bit 7 of the VIFE is masked
        {"FD 08", "Access Number", "", 1},
        {"FD 17", "Error flags", "", 1},
        {"FD 1A", "Digitial Output (binary)", "", 1},
        {"FD 3A", "Dimensionless", "", 1},
        {"FD 02", "Credit in currency units", "", 1},
        {"FD 06", "Debit in currency units", "", 1},
        // Extension FB.
        {"FB 00", "kWh", "", 100},
        {"FB 01", "kWh", "", 1000},
        {"FB 08", "GJ", "", 0.1},
        {"FB 09", "GJ", "", 1},
        {"FB 11", "m3", "", 1000},
        {"FB 29", "kW", "", 1000},
        {"FB 5A", "Flow Temperature, deg. F", "", 0.1},
        {"FB 5B", "Flow Temperature, F", "", 1},
        {"FB 5C", "Return Temperature, deg. F", "", 1e-3},
        {"FB 62", "Temp. difference, deg. F", "", 0.1},
        {"FB 63", "Temp. difference, F", "", 1},
        {"FB 67", "External temperature, deg. F", "", 1},
        {"FB 02", "Reserved", "", 1},
        {"FB 2A", "Reserved", "", 1},
        {"FB 6F", "Reserved", "", 1},
        {"FB 12", "VIF not supported", "", 1},
        {"FB 57", "VIF not supported", "", 1},
        {"FB 7F", "VIF not supported", "", 1},
        {"FB", "VIF not supported", "", 1},  // no VIFE to read
        // Plain text, kept in the order received.
        {"7C 03 41 42 43", "ABC", "text", 1},
        {"7C 00", "Not supported", "", 1},
        {"FC 03 48 52 25 74", "VIF is user ASCII string: HR%", "text", 1},
    };
    for (const auto& c : cases) {
        const common::Bytes bytes = hex(c.bytes);
        const VifInfo info = lookupVif(bytes, 0);
        EXPECT_EQ(info.unit, c.unit) << c.bytes;
        EXPECT_EQ(info.quantity, c.quantity) << c.bytes;
        EXPECT_DOUBLE_EQ(info.multiplier, c.multiplier) << c.bytes;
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
