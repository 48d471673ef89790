// The RVN-Q's commands: their bytes, the value codes of the page's boxes, keys and bind data.
#include "rvnq/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using common::Bytes;

// Turns a command into text so that it can be compared with the plain line. The key commands are
// compared through bytes() or shown() instead, because their raw bytes need not be text.
std::string text(const rvnq::Command& c) {
    return common::toText(c.bytes());
}

TEST(RvnqCommands, DateAndTimeHaveTwoDigitsEach) {
    EXPECT_EQ(text(rvnq::dateCommand({.year = 2026, .month = 3, .day = 5})), "set date=05/03/26");
    // "set date=" takes 9 characters and dd/mm/yy another 8, which makes 17; a day or month
    // without its leading zero would shorten it.
    EXPECT_EQ(text(rvnq::dateCommand({.year = 2026, .month = 3, .day = 5})).size(), 17u);
    EXPECT_EQ(text(rvnq::dateCommand({.year = 2009, .month = 12, .day = 31})), "set date=31/12/09");
    // The year keeps two digits past the century.
    EXPECT_EQ(text(rvnq::dateCommand({.year = 2100, .month = 1, .day = 1})), "set date=01/01/00");
    EXPECT_EQ(text(rvnq::timeCommand({.hour = 9, .minute = 4, .second = 7})), "set time=09:04:07");
    EXPECT_EQ(text(rvnq::readoutIntervalCommand(240)), "set pito=240");
}

TEST(RvnqCommands, EveryEntryOfTheBoxesHasItsCodeAndOthersNone) {
    struct Case {
        std::optional<rvnq::Command> (*make)(std::string_view);
        const char* entry;
        const char* command;  // nullptr: nothing is sent
    };
    // The codes do not follow the order of the entries: S2 and Slave have 0, and the +C modes jump
    // to 10 and 11. The match is exact, so "t1" and "Accept all", which differ from real entries
    // only in case, give no command, and neither does an empty box.
    const Case cases[] = {
        {rvnq::radioModeCommand, "T1", "set wmod=1"},       {rvnq::radioModeCommand, "T2", "set wmod=2"},
        {rvnq::radioModeCommand, "S1", "set wmod=3"},       {rvnq::radioModeCommand, "S2", "set wmod=0"},
        {rvnq::radioModeCommand, "R", "set wmod=4"},        {rvnq::radioModeCommand, "T1+C", "set wmod=10"},
        {rvnq::radioModeCommand, "T2+C", "set wmod=11"},    {rvnq::radioModeCommand, "t1", nullptr},
        {rvnq::radioModeCommand, "", nullptr},              {rvnq::radioRoleCommand, "Master", "set nrol=1"},
        {rvnq::radioRoleCommand, "Repeater", "set nrol=2"}, {rvnq::radioRoleCommand, "Slave", "set nrol=0"},
        {rvnq::radioRoleCommand, "Boss", nullptr},          {rvnq::workModeCommand, "Normal", "set wwrk=0"},
        {rvnq::workModeCommand, "Install", "set wwrk=1"},   {rvnq::workModeCommand, "Accept All", "set wwrk=2"},
        {rvnq::workModeCommand, "Accept all", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = c.make(c.entry);
        if (!c.command) {
            EXPECT_FALSE(got) << c.entry;
            continue;
        }
        // This has to be an ASSERT because the next line dereferences the optional; a missing
        // entry ends the whole test, including the option checks below.
        ASSERT_TRUE(got) << c.entry;
        EXPECT_EQ(text(*got), c.command);
    }
    const std::pair<const char*, const char*> options[] = {
        {"RSSI", "set rssi=1"},        {"Timestamp", "set tmst=1"},    {"Min/Hours", "set minc=1"},
        {"Transparent", "set trns=1"}, {"Secondary ID", "set ambr=1"}, {"Master Key", "set mast=1"},
    };
    for (const auto& [entry, command] : options) {
        EXPECT_EQ(text(*rvnq::optionCommand(entry, true)), command);
        EXPECT_EQ(text(*rvnq::optionCommand(entry, false)).back(), '0');
    }
    EXPECT_FALSE(rvnq::optionCommand("Relay", true));
    EXPECT_EQ(text(rvnq::serviceInfoCommand()), "get serv");
    EXPECT_EQ(text(rvnq::wirelessStatusCommand()), "get wsta");
}

TEST(RvnqCommands, KeyCommandsCarryTheRawBytesAndNameThemSecret) {
    // Five bytes are given and the other eleven are zero. Among them are a NUL, a comma, a line
    // feed and a carriage return, which could end or split the key if it were handled as text.
    std::array<std::uint8_t, 16> raw{0x00, 0x2C, 0x0A, 0x0D, 0xFF};
    const rvnq::Key key(raw);
    const auto byAddress = rvnq::keyByAddressCommand(5, key);
    Bytes expected = common::toBytes("set encr=5,");
    expected.insert(expected.end(), raw.begin(), raw.end());
    EXPECT_EQ(byAddress.bytes(), expected);
    // The secret starts right after "set encr=5,": 9 characters, one digit and the comma make 11.
    // An address with more digits moves it further.
    EXPECT_EQ(byAddress.secret().offset, 11u);
    EXPECT_EQ(byAddress.secret().length, 16u);
    EXPECT_EQ(byAddress.shown(), "set encr=5,**");
    EXPECT_EQ(rvnq::keyByAddressCommand(0, key).shown(), "set encr=0,**");
    EXPECT_EQ(rvnq::keyByIdCommand(rvnq::kAllDevicesId, key).shown(), "set akey=00000000,**");
    // "set akey=" has 9 characters, the ID 8 and the comma 1, which gives 18 ahead of the 16 key
    // bytes.
    EXPECT_EQ(rvnq::keyByIdCommand("12345678", key).bytes().size(), 18u + 16u);
    EXPECT_EQ(text(rvnq::entryCommand(463, "00012345")), "set entr=463,00012345");
    EXPECT_EQ(text(rvnq::deleteEntryCommand(7)), "del entr=7");
    EXPECT_EQ(text(rvnq::unitCommand(7, 12)), "set unit=7,12");
    EXPECT_EQ(text(rvnq::unbindCommand(64)), "del bind=64");
}

TEST(RvnqCommands, KeyTextIsReadAsAsciiOrAsHex) {
    struct Case {
        const char* text;
        bool hex;
        const char* error;  // nullptr: a key
    };
    // Sixteen bytes are 32 hex digits or 16 characters. With 31 digits the length is refused; with
    // 32 that include lower case or a G, the characters are, with another message.
    const Case cases[] = {
        {"000102030405060708090A0B0C0D0E0F", true, nullptr},
        {"000102030405060708090A0B0C0D0E0", true, "Encryption key must be 16 bytes exactly, skipping..."},
        {"000102030405060708090a0b0c0d0e0f", true, "Wrong HEX key, 0..F uppercase allowed only"},
        {"000102030405060708090A0B0C0D0E0G", true, "Wrong HEX key, 0..F uppercase allowed only"},
        {"sixteen chars ok", false, nullptr},
        {"fifteen chars!!", false, "Encryption key must be 16 bytes exactly, skipping..."},
    };
    for (const auto& c : cases) {
        const auto got = rvnq::parseKey(c.text, c.hex);
        EXPECT_EQ(got.key.has_value(), c.error == nullptr) << c.text;
        EXPECT_EQ(got.error, c.error ? c.error : "") << c.text;
    }
    EXPECT_EQ(rvnq::parseKey("000102030405060708090A0B0C0D0E0F", true).key->bytes()[15], 0x0F);
    EXPECT_EQ(rvnq::parseKey("sixteen chars ok", false).key->bytes()[0], 's');
}

TEST(RvnqCommands, UnitCodesFollowTheReceiversListForBothTablesNames) {
    // Different spellings lead to one code, such as "Heat", "Heat (rt)" and "Heat (ft)" to 12.
    // Case still counts, so "heat" is unknown; unknown and empty names get 15.
    const std::pair<const char*, int> cases[] = {
        {"Heat", 12},        {"Heat (rt)", 12},   {"Heat (ft)", 12}, {"Water", 7},      {"Cold water", 16},
        {"Hot water", 6},    {"Compr. air", 9},   {"Compr. Air", 9}, {"Cooling, ft", 11}, {"Bus/System", 14},
        {"Electricity", 2},  {"", 15},            {"heat", 15},      {"Pressure", 15},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(rvnq::unitCode(name), code) << name;
}

TEST(RvnqCommands, IdsAreMadeEightLongOrLeftToBeRefused) {
    EXPECT_EQ(rvnq::normaliseRvnId("12345"), "00012345");
    // An empty ID must stay empty: padded like the others it would become 00000000, the value of
    // kAllDevicesId.
    EXPECT_EQ(rvnq::normaliseRvnId(""), "");
    EXPECT_EQ(rvnq::normaliseRvnId("123456789"), "123456789") << "never cut";
    EXPECT_TRUE(rvnq::isMeterId("00012345"));
    EXPECT_FALSE(rvnq::isMeterId("0001234F"));
    EXPECT_FALSE(rvnq::isMeterId("0001 345"));
    EXPECT_FALSE(rvnq::isMeterId("123456789"));
}

TEST(RvnqCommands, BindDataFromTheRowOrTheLineThatRefusesIt) {
    // The data is eight bytes. The ID is packed two digits per byte with the last pair first, then
    // comes the manufacturer as 19 * 1024 + 9 * 32 + 13 = 19757, and version and device follow as
    // plain binary numbers.
    const auto ok = rvnq::bindData("12345678", "SIM", "27", "7");
    ASSERT_TRUE(ok.data);
    // SIM: S=19, I=9, M=13 -> 0x4D2D, low byte first.
    EXPECT_THAT(*ok.data, ::testing::ElementsAre(0x78, 0x56, 0x34, 0x12, 0x2D, 0x4D, 27, 7));
    const auto bindCommand = rvnq::bindCommand(3, *ok.data);
    EXPECT_EQ(bindCommand.bytes().size(), 11u + 8u);

    struct Case {
        const char* id;
        const char* mfr;
        const char* version;
        const char* device;
        const char* error;
    };
    // The last three rows are refused with an empty error, so a caller has to test data and not
    // error. Version 254 is refused although it would fit into a byte; device 256 would not fit.
    const Case refused[] = {
        {"1234567", "SIM", "1", "7", "Wrong ID, must be 8-digits..."},
        {"1234567A", "SIM", "1", "7", "Wrong ID, must be 8-digits..."},
        {"12345678", "", "1", "7", "Must have MFR, VER and Device to bind..."},
        {"12345678", "SIM", "", "7", "Must have MFR, VER and Device to bind..."},
        {"12345678", "SI", "1", "7", "Wrong manufacturer code, must be 3-letters..."},
        {"12345678", "S1M", "1", "7", "Wrong manufacturer code, must be 3-letters..."},
        {"12345678", "SIM", "x", "7", ""},
        {"12345678", "SIM", "254", "7", ""},
        {"12345678", "SIM", "1", "256", ""},
    };
    for (const auto& c : refused) {
        const auto got = rvnq::bindData(c.id, c.mfr, c.version, c.device);
        EXPECT_FALSE(got.data) << c.id << " " << c.mfr << " " << c.version << " " << c.device;
        EXPECT_EQ(got.error, c.error);
    }
}

}  // namespace
