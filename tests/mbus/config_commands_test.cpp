/*
 * Checks the exact bytes of the configuration telegrams and the tables that turn a user's text
 * into codes. Lookup results go straight into the telegram builders, so a wrong code shows up as a
 * wrong byte. Unusable text has its own tests, since its outcome depends on the function: an
 * exception, a logged substitute, a code of 0 or an empty result.
 */
#include "mbus/config_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "mbus/config_tables.h"

namespace mbus::config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The build function runs only inside the test loop, with that row's own log. The expected hex
// ends in a blank because hexLine writes one after each byte.
struct TelegramCase {
    const char* what;
    std::function<common::Bytes(common::EventLog&)> build;
    const char* hex;
};

TEST(ConfigTelegrams, BytesOfEveryCommand) {
    // Multi-byte fields go low byte first: ID 12345678 is sent as 78 56 34 12, and the number 1000
    // (0x3E8) as E8 03 00 00. The byte before the final 16 is the sum from the fifth byte on, cut
    // to 8 bits: 53 + 05 + BB = 113, sent as 13.
    const TelegramCase cases[] = {
        {"baud 2400 to address 5", [](auto&) { return baudTelegram(5, *baudCode("2400")); },
         "68 03 03 68 53 05 BB 13 16 "},
        {"secondary ID 12345678 to address 1", [](auto&) { return secondaryIdTelegram(1, "12345678"); },
         "68 09 09 68 73 01 51 0C 79 78 56 34 12 5E 16 "},
        {"medium Water to address 1 for 12345678",
         [](auto& log) { return mediumTelegram(1, "12345678", mediumCode("Water"), log); },
         "68 0D 0D 68 53 01 51 07 79 78 56 34 12 FF FF FF 07 3D 16 "},
        {"medium by broadcast",
         [](auto& log) { return mediumTelegram(0xFE, "FFFFFFFF", mediumCode("Gas"), log); },
         "68 0D 0D 68 53 FE 51 07 79 FF FF FF FF FF FF FF 03 1E 16 "},
        {"unit l, constant 1, on a water meter",
         [](auto&) { return unitTelegram(3, unitCode("l", "1"), mediumCode("Water")); },
         "68 09 09 68 53 03 51 0F 13 03 07 01 01 D5 16 "},
        {"counter value 1000 to address 3",
         [](auto&) { return counterValueTelegram(3, counterValue("1000")); },
         "68 09 09 68 53 03 51 04 13 E8 03 00 00 A9 16 "},
        {"counter value 99999999 keeps its fourth byte",
         [](auto&) { return counterValueTelegram(3, counterValue("99999999")); },
         "68 09 09 68 53 03 51 04 13 FF E0 F5 05 97 16 "},
        {"pulse width 20ms", [](auto&) { return pulseWidthTelegram(7, pulseWidthCode("20ms")); },
         "68 0B 0B 68 53 07 51 0F FD 0B 04 00 00 00 03 C9 16 "},
        {"counter type single ID",
         [](auto&) { return counterTypeTelegram(2, *counterTypeBytes("Single ID for all")); },
         "68 0B 0B 68 53 02 51 0F FF 00 04 FF FE C2 00 77 16 "},
        {"relay unit Wh 0.1 with 1000 litres",
         [](auto&) { return relayTelegram(9, unitCode("Wh", "0.1"), padToEight("1000")); },
         "68 09 09 68 53 09 51 0C 02 00 10 00 00 CB 16 "},
        {"primary address 250", [](auto&) { return primaryAddressTelegram(0xFD, 250); },
         "68 06 06 68 73 FD 51 01 7A FA 36 16 "},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        EXPECT_EQ(common::hexLine(c.build(log)), c.hex) << c.what;
        EXPECT_THAT(log.lines, IsEmpty()) << c.what;
    }
}

TEST(ConfigTelegrams, MediumWithABadIdGoesToEveryId) {
    common::LineLog log;
    auto t = mediumTelegram(1, "1234567X", 0x07, log);
    // A byte takes three characters in the hex line, so offset 27 is byte 9, where the ID starts,
    // and 12 characters cover its four bytes.
    EXPECT_EQ(common::hexLine(t).substr(27, 12), "FF FF FF FF ");
    EXPECT_THAT(log.lines, ElementsAre("ID overrided with FFFFFFFF, exception..."));
}

TEST(ConfigTelegrams, TextsThatCannotBeConverted) {
    EXPECT_THROW(secondaryIdTelegram(1, "1234567"), std::invalid_argument);
    // Eight characters are not enough: the hex digit F is refused as well.
    EXPECT_THROW(secondaryIdTelegram(1, "1234567F"), std::invalid_argument);
    // An empty relay value: the box was left empty, so there is no number to send.
    try {
        relayTelegram(1, 0x13, padToEight(""));
        ADD_FAILURE() << "an empty relay value was sent";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    EXPECT_THROW(counterValue("12a"), std::invalid_argument);
    // Nine digits are one too many, while the eight-digit 99999999 is accepted and still fits four
    // bytes as 0x05F5E0FF.
    EXPECT_THROW(counterValue("123456789"), std::invalid_argument);
    EXPECT_EQ(counterValue("7"), 7u);
}

TEST(ConfigTables, CodesOfUnitsAndConstants) {
    // The eight powers of ten from 0.001 to 10000 span eight consecutive codes, 0x10 to 0x17 for
    // l.
    EXPECT_EQ(unitCode("l", "0.001"), 0x10);
    EXPECT_EQ(unitCode("l", "10000"), 0x17);
    EXPECT_EQ(unitCode("Wh", "0.001"), 0x00);
    EXPECT_EQ(unitCode("Wh", "10000"), 0x07);
    EXPECT_EQ(unitCode("kJ", "1"), 0x0B);
    EXPECT_EQ(unitCode("kJ", "5"), 0x00);      // a constant outside the list
    EXPECT_EQ(unitCode("N/A", "junk"), 0x6E);  // whatever the constant
    EXPECT_EQ(unitCode("m3", "1"), 0x00);
    EXPECT_EQ(mediumCode("Heat (rt)"), 0x04);
    EXPECT_EQ(mediumCode("Cooling, ft"), 0x0B);
    EXPECT_EQ(mediumCode("Sewage"), 0x0F);
    // An unknown pulse width gives 0, while the two lookups below report an unknown text with an
    // empty result.
    EXPECT_EQ(pulseWidthCode("7ms"), 0);
    EXPECT_FALSE(baudCode("9600"));
    EXPECT_FALSE(counterTypeBytes("Single"));
}

}  // namespace
}  // namespace mbus::config
