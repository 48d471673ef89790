// Relayed radio telegrams: cut out of the receiver's stream, and each one's row of the table.
#include "rvnq/radio_telegram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 68 L C M M A A A A V T CI, the rest, 16: a telegram of `id` (four BCD bytes, least significant
// first) with `extra` bytes after the CI field.
Bytes frame(std::array<std::uint8_t, 4> id, std::uint8_t ci = 0x7A, Bytes extra = {0x11, 0x00, 0x00, 0x00},
            std::uint8_t device = 0x07) {
    // The leading 0x00 only holds the place of L, which is known once `extra` has been appended.
    // 2D 2C is the manufacturer code of KAM.
    Bytes t{0x00, 0x44, 0x2D, 0x2C, id[0], id[1], id[2], id[3], 0x1B, device, ci};
    t.insert(t.end(), extra.begin(), extra.end());
    // L counts the bytes after itself, without the start and end bytes. With the default `extra`,
    // t has 11 + 4 = 15 bytes, so L is 0x0E.
    t[0] = static_cast<std::uint8_t>(t.size() - 1);
    Bytes f{0x68};
    f.insert(f.end(), t.begin(), t.end());
    f.push_back(0x16);
    return f;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kA = frame({0x78, 0x56, 0x34, 0x12});
const Bytes kB = frame({0x01, 0x00, 0x00, 0x31});
// CI 72 announces the long header, which brings an ID of its own: 04 00 00 41 reads as 41000004,
// while the radio address is 31000002.
const Bytes kC = frame({0x02, 0x00, 0x00, 0x31}, 0x72, {0x04, 0x00, 0x00, 0x41, 0x22, 0x00, 0x00, 0x00});

TEST(RelayFramer, FindsEveryTelegramOfAStreamHoweverItIsCut) {
    struct Case {
        const char* what;
        std::vector<Bytes> reads;
        std::vector<Bytes> frames;
    };
    const Bytes shortOne{0x68, 0x03, 0x44, 0x2D, 0x2C, 0x16};  // has an end, but no fields
    // frame() sets a matching L and end byte, so the framing is right here; the telegram has to be
    // refused because two bytes after CI 72 cannot hold the four of the ID.
    Bytes longHeaderCut = frame({0x05, 0, 0, 0}, 0x72, {0x04, 0x00});
    // In the last case L = 2 would put the end byte at index 4, where a 0x00 stands. Only the
    // false start may be given up then, since a real telegram follows in the same read.
    const Case cases[] = {
        {"one", {kA}, {kA}},
        {"split across reads", {Bytes(kA.begin(), kA.begin() + 7), Bytes(kA.begin() + 7, kA.end())}, {kA}},
        {"split after its start byte", {Bytes{0x68}, Bytes(kA.begin() + 1, kA.end())}, {kA}},
        {"several in one read", {join({kA, kB, kC})}, {kA, kB, kC}},
        {"text and garbage between", {join({common::toBytes("Done!\n"), kA, {0x00, 0xFF, 0x16}, kB})}, {kA, kB}},
        {"too short for its fields", {join({shortOne, kB})}, {kB}},
        {"long header cut before its ID", {join({longHeaderCut, kB})}, {kB}},
        {"a start byte that begins nothing", {join({{0x68, 0x02, 0x01}, Bytes(20, 0x00), kA})}, {kA}},
    };
    for (const auto& c : cases) {
        // A framer keeps unfinished bytes between calls, so each case needs a fresh one.
        rvnq::RelayFramer framer;
        std::vector<Bytes> got;
        for (const auto& r : c.reads)
            for (auto& f : framer.feed(r)) got.push_back(std::move(f));
        EXPECT_EQ(got, c.frames) << c.what;
    }
}

TEST(RelayFramer, AStartByteInsideATelegramStillArrivingIsNotTakenForANewOne) {
    // ID 68 68 68 68: a scan that resynced inside would cut a telegram out of its data.
    const Bytes t = frame({0x68, 0x68, 0x68, 0x68});
    rvnq::RelayFramer framer;
    // L announces 17 bytes in all and nine are here, so the framer has to wait and not try the
    // next 0x68.
    EXPECT_THAT(framer.feed(Bytes(t.begin(), t.begin() + 9)), IsEmpty());
    EXPECT_EQ(framer.pending(), 9u);
    EXPECT_THAT(framer.feed(Bytes(t.begin() + 9, t.end())), ElementsAre(t));
    EXPECT_EQ(framer.pending(), 0u);
}

TEST(RelayFramer, WhatWaitsStaysBounded) {
    rvnq::RelayFramer framer;
    for (int i = 0; i < 100; ++i) framer.feed(Bytes(500, 0x55));
    EXPECT_EQ(framer.pending(), 0u) << "no start byte, nothing kept";
    // L = 0xFF promises a frame of 258 bytes, so the framer first has to wait. The 1000 filler
    // bytes below carry it past that point, where 0x55 stands in place of the end byte.
    framer.feed(Bytes{0x68, 0xFF});
    for (int i = 0; i < 10; ++i) framer.feed(Bytes(100, 0x55));
    EXPECT_LE(framer.pending(), rvnq::kMaxPending);
    EXPECT_THAT(framer.feed(kA), ElementsAre(kA)) << "the dead start was dropped";
}

TEST(DecodeRadioTelegram, RowOfTheTelegram) {
    const auto row = rvnq::decodeRadioTelegram(kA, "10:30:15, 20.12.2026");
    EXPECT_EQ(row[rvnq::kWId], "12345678");
    EXPECT_EQ(row[rvnq::kWAddress], "");
    EXPECT_EQ(row[rvnq::kWManufacturer], "KAM");
    EXPECT_EQ(row[rvnq::kWVersion], "27");
    EXPECT_EQ(row[rvnq::kWDevice], "7");
    EXPECT_EQ(row[rvnq::kWMedium], "Water");
    EXPECT_EQ(row[rvnq::kWNote], "L=0x0E, C=0x44");
    EXPECT_EQ(row[rvnq::kWAuxId], "");
    // The cell starts at the CI field and keeps the end byte, with a space after every byte. L and
    // C are found in the note, the other header fields in their own columns.
    EXPECT_EQ(row[rvnq::kWTelegram], "7A 11 00 00 00 16 ");
    EXPECT_EQ(row[rvnq::kWTime], "10:30:15, 20.12.2026");
    EXPECT_EQ(rvnq::decodeRadioTelegram(kC, "")[rvnq::kWAuxId], "41000004");

    // Device types are named by the wired decoder's table.
    const std::pair<std::uint8_t, const char*> media[] = {
        {0x16, "Cold water"}, {0x04, "Heat (rt)"}, {0x0C, "Heat (ft)"}, {0x10, ""}, {0x07, "Water"}, {0xFF, ""}};
    for (const auto& [code, name] : media)
        EXPECT_EQ(rvnq::decodeRadioTelegram(frame({1, 0, 0, 0}, 0x7A, {0x00}, code), "")[rvnq::kWMedium], name)
            << int(code);
    EXPECT_EQ(rvnq::decodeRadioTelegram(Bytes{0x68, 0x01, 0x16}, "")[rvnq::kWId], "") << "too short: no row";
}

}  // namespace
