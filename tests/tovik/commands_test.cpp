/*
 * Pins the exact bytes of the frames sent to the receiver and the log lines written when an input
 * is refused. The frame tests run the builders and compare their hex text with fixed strings,
 * including the masked form in which a key command may be logged. The text tests cover the step
 * before that: settings, meter IDs, keys, names and dates become bytes or codes, or come back
 * empty with one line in the log passed in. Most refusal checks use a new log per input, so a line
 * left by one input can't satisfy the check of the next.
 */
#include "tovik/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "mbus/tovik_commands.h"

namespace tovik {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The bytes run from the last pair of digits to the first: 12 34 56 78 is stored as 78 56 34 12,
// the order in which it goes into the frame.
constexpr MeterId kMeter{0x78, 0x56, 0x34, 0x12};  // 12345678

// The builder is kept as a function and runs inside the comparing loop, so a mismatch is reported
// with the text in what.
struct FrameCase {
    const char* what;
    std::function<common::Bytes()> build;
    const char* hex;
};

TEST(TovikFrames, EveryCommandByteByByte) {
    Key key{};
    // The key bytes run from A0 to AF, all different, so a swapped or shifted byte shows in the
    // expected text.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Both length bytes count from the byte after the second 68 up to the checksum, and the
    // checksum is the low byte of the sum over the same bytes. For activate these are 53 01 51 0F
    // FF 01 04 78 56 34 12: eleven bytes, so 0B, with the sum 2CC, so CC.
    const FrameCase cases[] = {
        {"activate 12345678", [] { return meterCommand(1, Command::Activate, kMeter); },
         "68 0B 0B 68 53 01 51 0F FF 01 04 78 56 34 12 CC 16 "},
        {"delete 12345678", [] { return meterCommand(1, Command::Delete, kMeter); },
         "68 0B 0B 68 53 01 51 0F FF 81 04 78 56 34 12 4C 16 "},
        {"delete all 64 slots", [] { return slotsCommand(1, Command::DeleteSlots, 1, 64); },
         "68 0B 0B 68 53 01 51 0F FF 82 04 01 40 00 00 7A 16 "},
        {"read IDs of slots 25 to 48", [] { return slotsCommand(1, Command::ReadIds, 25, 24); },
         "68 0B 0B 68 53 01 51 0F FF 02 04 19 18 00 00 EA 16 "},
        {"read addresses of all slots", [] { return slotsCommand(1, Command::ReadAddresses, 1, 64); },
         "68 0B 0B 68 53 01 51 0F FF 03 04 01 40 00 00 FB 16 "},
        {"set Return RSSI", [] { return flagCommand(1, flagOf("Return RSSI")->number, true); },
         "68 0B 0B 68 53 01 51 0F FF 05 04 04 01 00 00 C1 16 "},
        {"clear Filter by Medium", [] { return flagCommand(1, flagOf("Filter by Medium")->number, false); },
         "68 0B 0B 68 53 01 51 0F FF 05 04 1F 00 00 00 DB 16 "},
        {"store a key", [&] { return keyCommand(7, kMeter, key); },
         "68 1B 1B 68 53 07 51 0F FF 0A 14 78 56 34 12 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF 63 16 "},
        {"read a key", [] { return meterCommand(7, Command::ReadKey, kMeter); },
         "68 0B 0B 68 53 07 51 0F FF 8A 04 78 56 34 12 5B 16 "},
        {"ID filter 1234FFFF at 1", [] { return idFilterCommand(1, 1, {0xFF, 0xFF, 0x34, 0x12}); },
         "68 0C 0C 68 53 01 51 0F FF 16 05 01 FF FF 34 12 13 16 "},
        {"manufacturer BMT at 3", [] { return manufacturerFilterCommand(1, 3, 0x09B4); },
         "68 0A 0A 68 53 01 51 0F FF 17 03 03 09 B4 8D 16 "},
        {"manufacturer N/A at 3", [] { return manufacturerFilterCommand(1, 3, 0); },
         "68 0A 0A 68 53 01 51 0F FF 17 03 03 00 00 D0 16 "},
        {"medium Heat (ft) at 2", [] { return mediumFilterCommand(1, 2, filterMediumCode("Heat (ft)")); },
         "68 09 09 68 53 01 51 0F FF 18 02 02 0C DB 16 "},
        {"read the ID filter at 250", [] { return readFilterCommand(250, FilterKind::Id); },
         "68 08 08 68 53 FA 51 0F FF 96 01 00 43 16 "},
        {"read the manufacturer filter", [] { return readFilterCommand(1, FilterKind::Manufacturer); },
         "68 08 08 68 53 01 51 0F FF 97 01 00 4B 16 "},
        {"read the medium filter", [] { return readFilterCommand(1, FilterKind::Medium); },
         "68 08 08 68 53 01 51 0F FF 98 01 00 4C 16 "},
        {"clock 15 March 2026 10:07", [] { return dateTimeCommand(1, {0x07, 0x0A, 0x4F, 0x33}); },
         "68 09 09 68 53 01 51 04 6D 07 0A 4F 33 A9 16 "},
    };
    // hexLine puts a space after the last byte too, which is why the expected strings end with
    // one.
    for (const auto& c : cases) EXPECT_EQ(common::hexLine(c.build()), c.hex) << c.what;
    // The header repeats the length it is given and holds neither data nor checksum; those are up
    // to the caller.
    EXPECT_EQ(common::hexLine(tovikHeader(1, 0x0B)), "68 0B 0B 68 53 01 51 ");
}

TEST(TovikFrames, TheLogCopyOfAKeyCommandHidesTheKeyAndItsChecksum) {
    Key key{};
    key.fill(0x5A);
    const common::Bytes frame = keyCommand(1, kMeter, key);
    // secretOf finds the bytes to hide from the frame itself, and hexLine prints ** for each of
    // them.
    const std::string line = common::hexLine(frame, mbus::tovik::secretOf(frame));
    std::string stars;
    // Seventeen is the 16 key bytes and the checksum. The checksum is a sum that includes the key,
    // so in clear it would still tell something about it.
    for (int i = 0; i < 17; ++i) stars += "** ";
    EXPECT_EQ(line, "68 1B 1B 68 53 01 51 0F FF 0A 14 78 56 34 12 " + stars + "16 ");
    // Only the key command has secrets.
    const common::Bytes activate = meterCommand(1, Command::Activate, kMeter);
    // A span of length 0 hides nothing, so other commands can go through the same logging call.
    EXPECT_EQ(mbus::tovik::secretOf(activate).length, 0u);
}

TEST(TovikTexts, ReceiverSettings) {
    // An empty expected means the settings are refused. A null line means that nothing may be
    // logged.
    struct Case {
        const char* id;
        const char* address;
        std::optional<int> expected;
        const char* line;
    } cases[] = {
        {"00000001", "1", 1, nullptr},
        {"00000001", "250", 250, nullptr},
        {"00000001", "0", 0, nullptr},
        {"0000001", "1", std::nullopt, "Tovik ID is wrong, must be 8 digits..."},
        {"00000001", "", std::nullopt, "No primary address for Tovik..."},
        {"00000001", "1a", std::nullopt, "Error in TovikPrimary address, skipping..."},
        // 251..255 would reach the bus's reserved, selected and broadcast addresses.
        {"00000001", "251", std::nullopt, "Error in TovikPrimary address, skipping..."},
        {"00000001", "255", std::nullopt, "Error in TovikPrimary address, skipping..."},
        {"00000001", "-1", std::nullopt, "Error in TovikPrimary address, skipping..."},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        const auto address = checkTovikSettings(c.id, c.address, log);
        // The test is whether an address came back, not whether it is nonzero: address 0 is
        // accepted and must differ from a refusal.
        EXPECT_EQ(address ? std::optional<int>(*address) : std::nullopt, c.expected) << c.id << " " << c.address;
        if (c.line)
            EXPECT_THAT(log.lines, ElementsAre(c.line));
        else
            EXPECT_THAT(log.lines, IsEmpty());
    }
}

TEST(TovikTexts, MeterIds) {
    common::LineLog log;
    // F is taken as a digit and lands in the half byte of its position: the last pair 7F becomes
    // the first byte.
    EXPECT_EQ(encodeMeterId("12345678", log), (MeterId{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(encodeMeterId("1234567F", log), (MeterId{0x7F, 0x56, 0x34, 0x12}));
    EXPECT_EQ(encodeMeterId("FFFFFFFF", log), (MeterId{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_THAT(log.lines, IsEmpty());
    // Seven digits, nine digits, a letter other than F, a lowercase f and an empty text are all
    // refused.
    for (const char* bad : {"1234567", "123456789", "1234A678", "1234f678", ""}) {
        common::LineLog refused;
        EXPECT_FALSE(encodeMeterId(bad, refused)) << bad;
        ASSERT_EQ(refused.lines.size(), 1u) << bad;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(refused.lines[0].rfind("Error in Tovik ID, exception ", 0), 0u) << refused.lines[0];
    }
}

TEST(TovikTexts, Keys) {
    common::LineLog log;
    // Unlike a meter ID, a key keeps the order of its text: the first pair of digits is byte 0.
    const auto key = keyFromHex("000102030405060708090A0B0C0D0E0F", log);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0x00);
    EXPECT_EQ((*key)[10], 0x0A);
    EXPECT_EQ((*key)[15], 0x0F);
    // The first two texts have the wrong length, 31 and 0 symbols. The other two have exactly 32,
    // so they pass the length check and fail on a character, a lowercase a and a space.
    const std::pair<const char*, const char*> refused[] = {
        {"000102030405060708090A0B0C0D0E0", "Encryption key must be 16 bytes exactly (32 symbols), skipping..."},
        {"", "Encryption key must be 16 bytes exactly (32 symbols), skipping..."},
        {"000102030405060708090a0B0C0D0E0F", "Wrong HEX key, 0..F uppercase allowed only"},
        {"00010203040506070809 A0B0C0D0E0F", "Wrong HEX key, 0..F uppercase allowed only"},
    };
    for (const auto& [text, line] : refused) {
        common::LineLog l;
        EXPECT_FALSE(keyFromHex(text, l)) << text;
        EXPECT_THAT(l.lines, ElementsAre(line));
    }
}

TEST(TovikTexts, FlagsMediaAndManufacturers) {
    // flagOf returns a pointer, null for an unknown text. The match is exact, including upper and
    // lower case.
    EXPECT_EQ(flagOf("Return RSSI")->number, 4);
    EXPECT_EQ(flagOf("Search mode")->number, 1);
    EXPECT_EQ(flagOf("return rssi"), nullptr);  // an unknown text sends nothing
    EXPECT_EQ(flagOf(""), nullptr);
    EXPECT_EQ(filterMediumCode("Heat (ft)"), 0x0C);
    EXPECT_EQ(filterMediumCode("Cold water"), 0x16);
    // An unknown medium isn't refused; it gets the code 0x0F.
    EXPECT_EQ(filterMediumCode("Lava"), 0x0F);

    common::LineLog log;
    // Each letter counts from A = 1 and takes five bits: B, M, T are 2, 13, 20, and 2 * 1024 + 13
    // * 32 + 20 = 2484 = 0x09B4.
    EXPECT_EQ(manufacturerCode("BMT", log), 0x09B4);
    EXPECT_EQ(manufacturerCode("bmt", log), 0x09B4);
    // N/A yields the code 0, which is a value and not a refusal; A/A below is refused.
    EXPECT_EQ(manufacturerCode("N/A", log), 0);
    EXPECT_THAT(log.lines, IsEmpty());
    for (const char* bad : {"BM", "BMTX", "B1T", "", "A/A"}) {
        common::LineLog refused;
        EXPECT_FALSE(manufacturerCode(bad, refused)) << bad;
        EXPECT_EQ(refused.lines.size(), 1u) << bad;
    }
}

TEST(TovikTexts, DateTimeRecord) {
    common::LineLog log;
    // The year is split over the last two bytes. 26 is 0011010 in binary: its low three bits, 010,
    // go above day 15 to give 4F, and the upper part, 3, goes above month 3 to give 33.
    EXPECT_EQ(dateTimeRecord({.year = 2026, .month = 3, .day = 15, .hour = 10, .minute = 7}, log),
              (std::array<std::uint8_t, 4>{0x07, 0x0A, 0x4F, 0x33}));
    // 2000 is year 0 of the record, not 100.
    EXPECT_EQ(dateTimeRecord({.year = 2000, .month = 1, .day = 1}, log),
              (std::array<std::uint8_t, 4>{0x00, 0x00, 0x01, 0x01}));
    // The largest year, 99, splits into 3 and 12: 3 * 32 + 31 = 7F and 12 * 16 + 12 = CC.
    EXPECT_EQ(dateTimeRecord({.year = 2099, .month = 12, .day = 31, .hour = 23, .minute = 59}, log),
              (std::array<std::uint8_t, 4>{0x3B, 0x17, 0x7F, 0xCC}));
    EXPECT_THAT(log.lines, IsEmpty());
    // Only 2000 to 2099 is accepted. The first two years lie just outside that range, and 26 shows
    // that a two-digit year isn't completed.
    for (int year : {1999, 2100, 1950, 26}) {
        common::LineLog refused;
        EXPECT_FALSE(dateTimeRecord({.year = year}, refused)) << year;
        EXPECT_THAT(refused.lines, ElementsAre("Incorrect year of the PC, skipping datetime set..."));
    }
}

}  // namespace
}  // namespace tovik
