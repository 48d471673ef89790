// A wireless row's telegram read again: both application headers, security mode 5 decrypted
// with the key, checked against telegrams the simulator encrypts on its own code path.
#include "rvnq/row_telegram.h"

#include <gtest/gtest.h>

#include "rvnq/radio_telegram.h"
#include "sim/devices/radio_telegrams.h"

namespace {

using common::Bytes;

const sim::AesKey kKey = sim::aesKeyFromHex("00CF3BA3E3CC6CC2887CA4115725F521");
// 0C stands for eight BCD digits and 13 for thousandths of a cubic metre. The digits come least
// significant pair first, so 05 90 01 00 is 00019005.
const Bytes kRecords{0x0C, 0x13, 0x05, 0x90, 0x01, 0x00};  // 19.005 m3

// As the table holds it after the acquisition, with the receiver's RSSI and time stamp.
rvnq::WirelessRow rowOf(const sim::RadioMeter& meter, std::uint8_t access = 0x40) {
    // The row takes the same way as a received one: the simulator builds the telegram,
    // relayedFrame adds what the receiver adds, and the decoder fills the cells. "t" is just some
    // text for the time column.
    return rvnq::decodeRadioTelegram(sim::relayedFrame(sim::radioTelegram(meter, access), 0x4A, 0x01020304), "t");
}

rvnq::Key key(const sim::AesKey& k) {
    return rvnq::Key(k);
}

TEST(RowTelegram, ModeFiveDecryptsWithTheRightKeyOnlyForBothHeaders) {
    const sim::RadioMeter shortHeader{.id = "31000003", .deviceType = 0x16, .key = kKey, .records = kRecords};
    // The long header's own ID goes into the initialisation vector, not the radio address.
    const sim::RadioMeter longHeader{.id = "31000004", .version = 3, .deviceType = 0x06, .longHeader = true,
                                     .headerId = "41000004", .key = kKey, .records = kRecords};
    auto wrong = kKey;
    // One flipped bit is the smallest possible error in a key, and it must be noticed like any
    // other.
    wrong[15] ^= 0x01;
    for (const auto& meter : {shortHeader, longHeader}) {
        SCOPED_TRACE(meter.id);
        const auto read = rvnq::readRowTelegram(rowOf(meter));
        ASSERT_TRUE(read.telegram) << read.error;
        EXPECT_EQ(read.telegram->securityMode(), rvnq::kModeFive);
        // Two check bytes and six bytes of records make 8, which are filled up to one AES block of
        // 16.
        EXPECT_EQ(read.telegram->data.size(), 16u) << "the receiver's RSSI, time stamp and end left out";
        const auto plain = rvnq::decryptModeFive(*read.telegram, key(kKey));
        ASSERT_TRUE(plain);
        EXPECT_TRUE(rvnq::decryptedRight(*plain));
        EXPECT_EQ(Bytes(plain->begin() + 2, plain->begin() + 8), kRecords);
        const auto bad = rvnq::decryptModeFive(*read.telegram, key(wrong));
        // A wrong key may give no result at all or a plain text that fails the check; both count
        // as refused.
        EXPECT_FALSE(bad && rvnq::decryptedRight(*bad));
    }
    // The ID is stored least significant byte first, so index 3 holds the leading digits: 41 from
    // the long header, where the radio address would give 31.
    EXPECT_EQ(rvnq::readRowTelegram(rowOf(longHeader)).telegram->id[3], 0x41);
}

TEST(RowTelegram, APlainTelegramBecomesTheReplyTheWiredDecoderReads) {
    const sim::RadioMeter plain{.id = "31000001", .manufacturer = "KAM", .version = 2, .deviceType = 0x07,
                                .records = kRecords};
    const auto read = rvnq::readRowTelegram(rowOf(plain, 0x55));
    ASSERT_TRUE(read.telegram);
    EXPECT_EQ(read.telegram->securityMode(), 0);
    EXPECT_EQ(read.telegram->data, kRecords);
    // The length 0x15 is 21: three bytes for C, address and CI, twelve for the fixed header and
    // six of records. The address FD is the one used for a meter selected by its secondary
    // address.
    const Bytes reply = rvnq::asReply(*read.telegram, read.telegram->data);
    // 68 L L 68 08 FD 72, ID 01 00 00 31, KAM 2D 2C, version, device, access, status, signature.
    const Bytes head{0x68, 0x15, 0x15, 0x68, 0x08, 0xFD, 0x72, 0x01, 0x00, 0x00, 0x31,
                     0x2D, 0x2C, 0x02, 0x07, 0x55, 0x00, 0x00, 0x00};
    // The size is asserted first because the next line copies head.size() bytes out of the reply.
    ASSERT_EQ(reply.size(), head.size() + kRecords.size() + 2);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    EXPECT_EQ(reply.back(), 0x16);
}

TEST(RowTelegram, RowsThatCannotBeReadSayWhy) {
    auto row = rowOf({.id = "31000001"});
    struct Case {
        int col;
        const char* text;
        const char* error;
    };
    // Each case spoils one cell of a good row. "7A 1" ends in half a byte and counts as no
    // telegram; 72 with two bytes behind it is too short for the long header.
    const Case cases[] = {
        {rvnq::kWId, "3100001", "the ID is not 8 digits"},
        {rvnq::kWManufacturer, "", "it needs its MFR, Version and Device"},
        {rvnq::kWVersion, "x", "it needs its MFR, Version and Device"},
        {rvnq::kWTelegram, "", "it has no telegram"},
        {rvnq::kWTelegram, "7A 1", "it has no telegram"},
        {rvnq::kWTelegram, "51 00 00 00 00 16 ", "its CI field is neither 7A nor 72"},
        {rvnq::kWTelegram, "72 01 02 16 ", "its header is cut short"},
    };
    for (const auto& c : cases) {
        auto broken = row;
        broken[static_cast<std::size_t>(c.col)] = c.text;
        // The note still holds the L of the original telegram, which does not fit the text put in
        // its place.
        if (c.col == rvnq::kWTelegram) broken[rvnq::kWNote] = "";
        EXPECT_EQ(rvnq::readRowTelegram(broken).error, c.error) << c.text;
    }
}

}  // namespace
