/*
 * Checks how frames are built and recognised, and how eight hex digits are parsed. The builder
 * tests compare whole telegrams byte by byte. Two checks on received bytes are kept apart:
 * checkLongFrame judges a whole reply and logs its reasons, while leadingDataFrame looks for a
 * meter's answer at the start of the bytes and returns its length or 0.
 */
#include "mbus/frames.h"

#include <gtest/gtest.h>

#include "telegrams.h"

namespace mbus {
namespace {

using test::hex;

TEST(Frames, BuildsTheTelegramsTheToolSends) {
    EXPECT_EQ(reqUd2(5, false), hex("10 7B 05 80 16"));
    EXPECT_EQ(reqUd2(5, true), hex("10 5B 05 60 16"));
    EXPECT_EQ(sndNke(0xFF), hex("10 40 FF 3F 16"));  // 0x13F wraps
    EXPECT_EQ(longFrame(kSndUd, kBroadcastReply, kCiBaud2400), hex("68 03 03 68 53 FE BB 0C 16"));
    EXPECT_EQ(longFrame(kSndUdAddress, kBroadcastReply, kCiDataSend, hex("01 7A 05")),
              hex("68 06 06 68 73 FE 51 01 7A 05 42 16"));
}

TEST(Frames, LongFrameLengthLimit) {
    const common::Bytes full(kMaxUserData, 0xFF);
    // The length byte counts C, A and CI besides the data, so its maximum of 255 leaves 252 bytes
    // for the data. Around those 255 lie four leading bytes, the checksum and the stop byte.
    const common::Bytes frame = longFrame(kSndUd, 1, kCiDataSend, full);
    EXPECT_EQ(frame.size(), 255u + 6);
    EXPECT_EQ(frame[1], 255);
    // The sum begins after the four leading bytes and leaves out the last two, hence the offset 4
    // and the 6 bytes fewer.
    EXPECT_EQ(frame[frame.size() - 2], frameChecksum(frame.data() + 4, frame.size() - 6));
    EXPECT_THROW(longFrame(kSndUd, 1, kCiDataSend, common::Bytes(kMaxUserData + 1)), std::length_error);
}

// The expected lines are compared as a whole, so their order and number matter too.
struct CheckCase {
    const char* name;
    std::string reply;
    bool valid;
    std::vector<std::string> lines;
};

TEST(Frames, CheckLongFrameRunsEveryCheckInOrder) {
    // L is 0F, or 15, and 15 + 6 gives the 21 bytes present. In the last case below, the E5 in
    // front shifts the fields by one, but the final byte is still 16, so no stop byte line is
    // logged.
    const std::string good = "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 16";
    const std::vector<CheckCase> cases = {
        {"good", good, true, {}},
        {"seven bytes", "68 01 01 68 08 08 16", false, {}},
        {"start bytes not examined",
         "00 0F 0F 00 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 16",
         true,
         {}},
        {"bad checksum",
         "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 38 16",
         false,
         {"Wrong CRC"}},
        {"bad stop",
         "68 0F 0F 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 37 17",
         false,
         {"Wrong STOP byte"}},
        {"checksum and length",
         "68 10 10 68 08 05 72 78 56 34 12 43 04 01 07 55 00 00 00 00 16",
         false,
         {"Wrong CRC", "Wrong length in the header"}},
        {"all three",
         "68 01 01 68 08 05 72 00 00",
         false,
         {"Wrong CRC", "Wrong STOP byte", "Wrong length in the header"}},
        {"ack before the frame", "E5 " + good, false, {"Wrong CRC", "Wrong length in the header"}},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        EXPECT_EQ(checkLongFrame(hex(c.reply), log), c.valid) << c.name;
        EXPECT_EQ(log.lines, c.lines) << c.name;
    }
}

TEST(Frames, LeadingDataFrameTellsAMetersAnswerFromOtherBytes) {
    const std::string data = "68 03 03 68 08 05 72 7F 16 ";  // C 08, A 05, CI 72
    // L is 3, so the frame has 3 + 6 = 9 bytes, and its checksum is 08 + 05 + 72 = 7F. Bytes after
    // the frame do not count towards the result.
    const struct {
        std::string bytes;
        std::size_t length;
    } cases[] = {
        {data, 9},
        {data + "E5 ", 9},                       // an acknowledgement after it
        {"68 03 03 68 28 05 72 9F 16 ", 9},      // FCB/ACD bits set
        {"E5 " + data, 0},                       // not at the start
        {"68 03 03 68 08 05 72 7E 16 ", 0},      // checksum
        {"68 03 03 68 08 05 72 7F 17 ", 0},      // stop byte
        {"68 03 03 68 08 05 72 7F ", 0},         // cut
        {"68 03 04 68 08 05 72 7F 16 ", 0},      // L fields differ
        {"68 03 03 68 53 FD 52 A2 16 ", 0},      // the master's SND_UD, not an answer
        {"E5 ", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingDataFrame(hex(c.bytes)), c.length) << c.bytes;
}

TEST(Frames, ParseHex8WrapsToSigned) {
    // Exactly eight hex digits in either case are read as a 32-bit pattern and returned signed, so
    // values from 80000000 up come out negative.
    EXPECT_EQ(parseHex8("000000FF"), 255);
    EXPECT_EQ(parseHex8("0000ff10"), 65296);
    EXPECT_EQ(parseHex8("FFFFFFFF"), -1);
    EXPECT_EQ(parseHex8("80000000"), INT32_MIN);
    EXPECT_EQ(parseHex8("7FFFFFFF"), INT32_MAX);
    for (const char* bad : {"0000000G", "000000 1", "FFFF", "123456789", ""})
        EXPECT_THROW(parseHex8(bad), std::invalid_argument) << bad;
    try {
        parseHex8("12-45678");
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message quotes the rejected text unchanged.
        EXPECT_STREQ(e.what(), "'12-45678' is not a valid integer value");
    }
}

}  // namespace
}  // namespace mbus
