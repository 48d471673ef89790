/*
 * Feeds made-up receiver replies to the decoders and checks both the decoded values and the log
 * lines. The helpers build a reply from the inside out: block puts a code and a length before a
 * payload, reply adds the fixed header and the outer frame, and broken spoils the checksum of a
 * finished frame. Tests of refused input start from such a good reply and change one property, so
 * that the check meant is the one that refuses it. The masking tests run the same key replies
 * through secretOf and hexLine, because a reply may be logged even when it can't be decoded.
 */
#include "tovik/replies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mbus/tovik_commands.h"
#include "sim/devices/telegrams.h"

namespace tovik {
namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The receiver's own fixed header: ID 00000001, manufacturer TOV, version 1, medium 0x31.
Bytes header() {
    return {0x01, 0x00, 0x00, 0x00, 0xF6, 0x3D, 0x01, 0x31, 0x05, 0x00, 0x00, 0x00};
}

// The data starts at index 19 of the finished frame, after four start and length bytes, the three
// bytes passed to longFrame and the 12 header bytes. The fixed offsets in the tests rest on this.
Bytes reply(const Bytes& data) {
    // Sized first: gcc 12 misreads an insert after a brace-initialised vector.
    Bytes all(header().size() + data.size());
    const Bytes h = header();
    std::copy(h.begin(), h.end(), all.begin());
    std::copy(data.begin(), data.end(), all.begin() + static_cast<std::ptrdiff_t>(h.size()));
    return sim::longFrame(0x08, 1, 0x72, all);
}

// The length byte is taken from the payload, so the two agree here even when a test passes too few
// entries.
Bytes block(std::uint8_t code, const Bytes& payload) {
    Bytes data{0x0F, 0xFF, code, static_cast<std::uint8_t>(payload.size())};
    data.insert(data.end(), payload.begin(), payload.end());
    return reply(data);
}

// 3 activated, 2 read, 64 allowed, the flag word 11 03 00 70; with the clock 2026-03-15 10:07.
Bytes status(bool clock) {
    // The flag word goes low byte first, so 11 03 00 70 reads as 70000311.
    Bytes data{0x0F, 0xFF, 0x06, 0x04, 3, 2, 64, 0, 0, 0, 0, 0, 0x11, 0x03, 0x00, 0x70};
    // The clock adds six bytes, two of record header and four of date and time, which makes the
    // second accepted status size.
    if (clock) data.insert(data.end(), {0x04, 0x6D, 0x07, 0x0A, 0x4F, 0x33});
    return reply(data);
}

// The checksum is the last byte but one. Flipping one bit there leaves the size, length bytes and
// end byte right, so only the checksum test can refuse the frame. The frame is a copy, and the
// caller's stays good.
Bytes broken(Bytes frame) {
    frame[frame.size() - 2] ^= 0x01;
    return frame;
}

TEST(TovikStatus, CountsFlagsAndClock) {
    // 70000311 has seven bits set (0, 4, 8, 9, 28, 29 and 30), and seven texts follow the heading.
    const std::vector<std::string> flagLines{
        "Flag status: 70000311",    "Active flags: ",
        "Search/Activate mode is ON", "AES-128 decryption is ON", "Decode Apator is ON",
        "Decode Techem is ON",      "Filter by MFR enabled",    "Filter by ID enabled",
        "Filter by Medium enabled"};
    std::vector<std::string> counts{"Tovik  devices info: ", "Devices allowed: 64", "Currently activated devices: 3",
                                    "Currently read devices: 2", "--------------------------------"};
    counts.insert(counts.end(), flagLines.begin(), flagLines.end());

    const Bytes plain = status(false);
    ASSERT_EQ(plain.size(), kStatusSize);
    common::LineLog log;
    logStatus(plain, log);
    EXPECT_EQ(log.lines, counts);

    const Bytes withClock = status(true);
    ASSERT_EQ(withClock.size(), kStatusWithClockSize);
    common::LineLog clockLog;
    logStatus(withClock, clockLog);
    auto all = counts;
    // Day and month are logged without leading zeros and the year with two digits. The clock part
    // closes with an empty line.
    all.insert(all.end(), {"--------------------------------", "Date and Time of Tovik: 10:07, 15.3.26", ""});
    EXPECT_EQ(clockLog.lines, all);
}

TEST(TovikStatus, WhatIsNotAWholeStatusIsNotDecoded) {
    const Bytes plain = status(false);
    Bytes shortOne = plain;  // one payload byte short: the flag word would reach the checksum
    // Index 30 holds a zero between the counts and the flag word. Removing it leaves the sum, and
    // so the checksum, correct.
    shortOne.erase(shortOne.begin() + 30);
    // Both length bytes go down with it, from 31 to 30, so the frame is consistent in itself and
    // only its size of 36 instead of 37 gives it away.
    shortOne[1] = shortOne[2] = static_cast<std::uint8_t>(shortOne[1] - 1);
    const struct {
        const char* what;
        Bytes reply;
        std::vector<std::string> lines;
    } cases[] = {
        {"36 bytes", shortOne, {"Not a Tovik status telegram..."}},
        {"a bad checksum", broken(plain), {"Wrong CRC"}},
        {"an acknowledgement", {0xE5}, {"Not a Tovik status telegram..."}},
        {"another reply code", block(0xA8, Bytes(12, 0)), {"Not a Tovik status telegram..."}},
        {"cut after the flags", Bytes(plain.begin(), plain.end() - 3), {"Not a Tovik status telegram..."}},
    };
    for (const auto& c : cases) {
        common::LineLog log;
        EXPECT_FALSE(decodeStatus(c.reply, log)) << c.what;
        EXPECT_EQ(log.lines, c.lines) << c.what;
    }
}

TEST(TovikMeterList, IdsAndAddresses) {
    Bytes records;
    for (const Bytes& id : {Bytes{0x78, 0x56, 0x34, 0x12}, Bytes{0x89, 0x67, 0x45, 0x23}, Bytes{0x01, 0x00, 0x00, 0x70}}) {
        // Each meter is a record of six bytes: 0C 79, then the ID with its last pair of digits
        // first.
        records.insert(records.end(), {0x0C, 0x79});
        records.insert(records.end(), id.begin(), id.end());
    }
    const Bytes ids = reply(records);
    common::LineLog log;
    EXPECT_THAT(*decodeIdList(ids, log), ElementsAre("12345678", "23456789", "70000001"));
    // A reply without records is a valid empty list, which the caller must be able to tell from a
    // refused reply.
    EXPECT_THAT(*decodeIdList(reply({}), log), IsEmpty());
    EXPECT_THAT(log.lines, IsEmpty());

    common::LineLog crc;
    EXPECT_FALSE(decodeIdList(broken(ids), crc));
    EXPECT_THAT(crc.lines, ElementsAre("Wrong CRC"));
    common::LineLog cut;
    // Dropping four bytes takes the end byte, the checksum and half of the last ID.
    EXPECT_FALSE(decodeIdList(Bytes(ids.begin(), ids.end() - 4), cut));
    EXPECT_FALSE(decodeIdList({0xE5}, cut));

    // A full list of 64 gives every slot its address, the last one included.
    Bytes addresses;
    // The addresses are 101 to 164, so a decoder that returned slot numbers instead would fail.
    for (int slot = 1; slot <= 64; ++slot) addresses.push_back(static_cast<std::uint8_t>(slot + 100));
    const auto all = decodeAddresses(block(0x03, addresses), log);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 64u);
    EXPECT_EQ(all->front(), 101);
    EXPECT_EQ(all->back(), 164);
    EXPECT_FALSE(decodeAddresses(broken(block(0x03, addresses)), log));
    EXPECT_FALSE(decodeAddresses(block(0x8A, addresses), log));  // not the address list
    // Thirty bytes of 68 have start bytes and two equal lengths in the right places, but a length
    // of 0x68 = 104 calls for a frame of 110 bytes.
    EXPECT_FALSE(decodeAddresses(Bytes(30, 0x68), log));
}

TEST(TovikFilters, TheThreeTables) {
    common::LineLog log;
    // The code selects the table: A6 has eight entries of four bytes, low byte first, so 78 56 34
    // 1F reads 1F345678. The 99 in the very last byte proves that the eighth entry is read to its
    // end.
    const auto ids = decodeFilters(block(0xA6, {0x78, 0x56, 0x34, 0x1F, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x99}),
                                   log);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->kind, FilterKind::Id);
    EXPECT_EQ(ids->entries[0], "1F345678");
    EXPECT_EQ(ids->entries[1], "1234FFFF");
    EXPECT_EQ(ids->entries[7], "99000000");

    // Manufacturer entries are two bytes with the high byte first, unlike the IDs: 21 9A is 0x219A
    // = 8 * 1024 + 12 * 32 + 26, the letters H, L, Z. Zero reads as N/A.
    const auto makers =
        decodeFilters(block(0xA7, {0x09, 0xB4, 0x00, 0x00, 0x21, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), log);
    ASSERT_TRUE(makers);
    EXPECT_EQ(makers->kind, FilterKind::Manufacturer);
    EXPECT_EQ(makers->entries[0], "BMT");
    EXPECT_EQ(makers->entries[1], "N/A");
    EXPECT_EQ(makers->entries[2], "HLZ");

    // Media take one byte per entry. 0x42 has no name here and comes out as Unknown, like 0x0F.
    const auto media = decodeFilters(block(0xA8, {0x0C, 0x07, 0x16, 0x42, 0x08, 0x19, 0x0F, 0x00}), log);
    ASSERT_TRUE(media);
    EXPECT_THAT(media->entries, ElementsAre("Heat (ft)", "Water", "Cold water", "Unknown", "Heat C.A.",
                                            "A/D converter", "Unknown", "Other"));
    EXPECT_THAT(log.lines, IsEmpty());

    // Another reply code changes nothing and says nothing; a reply cut before its 8th entry says so.
    EXPECT_FALSE(decodeFilters(block(0x06, Bytes(8, 0)), log));
    EXPECT_THAT(log.lines, IsEmpty());
    // Twenty bytes hold five ID entries of the eight.
    EXPECT_FALSE(decodeFilters(block(0xA6, Bytes(20, 0)), log));
    EXPECT_THAT(log.lines, ElementsAre("Exception reading filter mask - the reply ends before its 8th entry"));
    common::LineLog crc;
    EXPECT_FALSE(decodeFilters(broken(block(0xA8, Bytes(8, 0))), crc));
    EXPECT_THAT(crc.lines, ElementsAre("Wrong CRC"));
}

TEST(TovikKey, OnlyOneWholeKeyReplyIsAKey) {
    Bytes key;
    // Byte i is 0x11 * i, so the key runs 00, 11, 22 up to FF and any exchanged bytes would show.
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(0x10 * (i % 16) + i));
    const Bytes good = block(0x8A, key);
    ASSERT_EQ(good.size(), mbus::tovik::kKeyReplySize);
    common::LineLog log;
    EXPECT_EQ(decodeKey(good, log), "00112233445566778899AABBCCDDEEFF");

    Bytes twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    Bytes afterAck{0xE5};
    afterAck.insert(afterAck.end(), good.begin(), good.end());
    Bytes noStart = good;  // found by the fuzzer: every other check passes
    // The checksum doesn't cover the two start bytes, so it still fits after the change, and the
    // decoder has to test the start bytes themselves.
    noStart[0] = noStart[3] = 0x23;
    // The list holds a reply with something after or before it, a cut one, a bad checksum, the
    // right size under another code, a bare acknowledgement and wrong start bytes.
    for (const Bytes& bad : {twice, afterAck, Bytes(good.begin(), good.end() - 1), broken(good),
                             block(0xA6, key), Bytes{0xE5}, noStart}) {
        EXPECT_FALSE(decodeKey(bad, log)) << common::hexLine(bad);
    }
}

TEST(TovikKey, AKeyReplyIsMaskedWhereverItIsLogged) {
    Bytes key(16, 0xC3);
    const Bytes good = block(0x8A, key);
    std::string stars;
    for (int i = 0; i < 17; ++i) stars += "** ";
    const std::string masked = common::hexLine(good, mbus::tovik::secretOf(good));
    // The first 23 bytes, up to and including the block's length byte, stay readable. The key and
    // the checksum are masked, and the end byte is shown.
    EXPECT_EQ(masked, common::hexLine(Bytes(good.begin(), good.begin() + 23)) + stars + "16 ");
    // Behind an acknowledgement, or cut, or joined to a second reply: never a key byte in clear.
    Bytes afterAck{0xE5};
    afterAck.insert(afterAck.end(), good.begin(), good.end());
    Bytes twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    for (const Bytes& b : {afterAck, Bytes(good.begin(), good.end() - 5), twice}) {
        const std::string line = common::hexLine(b, mbus::tovik::secretOf(b));
        // Two neighbouring key bytes are looked for, since a single C3 could also come from
        // another field.
        EXPECT_EQ(line.find("C3 C3"), std::string::npos) << line;
    }
    // A key command cut short (found by the fuzzer): the span ends with the bytes.
    const Bytes cut{0x68, 0x25, 0x25, 0x68, 0x25, 0x25, 0x51, 0x0F, 0xFF, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x57};
    EXPECT_EQ(mbus::tovik::secretOf(cut).offset + mbus::tovik::secretOf(cut).length, cut.size());
    // Other replies are shown as they are.
    const Bytes media = block(0xA8, Bytes(8, 0xC3));
    EXPECT_EQ(common::hexLine(media, mbus::tovik::secretOf(media)), common::hexLine(media));
}

TEST(TovikNames, ManufacturerLettersRoundTrip) {
    common::LineLog log;
    // AAA and ZZZ are the ends of the range, with each letter at 1 or at 26.
    for (const char* letters : {"BMT", "HLV", "SON", "APA", "DWZ", "REL", "AAA", "ZZZ"})
        EXPECT_EQ(manufacturerLetters(*manufacturerCode(letters, log)), letters);
    // Letters count from 1, so no three letters give 0 and it is free to mean N/A.
    EXPECT_EQ(manufacturerLetters(0), "N/A");
}

}  // namespace
}  // namespace tovik
