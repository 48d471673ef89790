/*
 * Checks the 300-byte packets that carry M-Bus telegrams to and from a LUMO gateway, and the log
 * lines and network number texts around them. Outgoing packets are compared with bytes written out
 * by hand, while incoming ones are built by the simulator's packet code. Unwrapping gets the
 * packet count, the network number and the log from its caller and reports through them. The
 * assembler keeps state between calls, gathering stream pieces until a whole packet can go to its
 * callback.
 */
#include "link/packet.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "link/link_manager.h"
#include "sim/devices/gateway_packet.h"
#include "mbus/reply.h"
#include "mbus/tovik_commands.h"

namespace {

using common::Bytes;

TEST(Packet, WrapsARequestExactlyAsTheGatewayExpects) {
    Bytes p = links::wrapPacket({0x10, 0x7B, 0x01, 0x7C, 0x16}, links::kBodyRequest, 1, {0, 0, 0, 0});
    ASSERT_EQ(p.size(), 300u);
    Bytes head(p.begin(), p.begin() + 23);
    // Two sums can be followed here, in hex. Byte 10 is the sum of bytes 0 to 9: 1 + 1 + 1 = 3.
    // Byte 21 is the low byte of the sum of bytes 13 to 20: 07 plus the telegram's 11E gives 125,
    // kept as 25.
    EXPECT_EQ(common::hexLine(head), "01 00 00 00 00 00 00 01 00 01 03 04 A1 07 00 00 10 7B 01 7C 16 25 AA ");
    for (std::size_t i = 23; i < 298; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(p[298], 0x9F);
    EXPECT_EQ(p[299], 0x04);
}

TEST(Packet, CarriesCounterNetworkAndTelegramKind) {
    Bytes p = links::wrapPacket({0xE5}, links::kBodyTelegram, 0x0203, {192, 168, 0, 10});
    ASSERT_EQ(p.size(), 300u);
    // The counter 0x0203 goes high byte first into bytes 6 and 7, and the kind shows as A8 in byte
    // 12, where a request has A1.
    EXPECT_EQ(common::hexLine(Bytes(p.begin(), p.begin() + 18)), "01 C0 A8 00 0A 00 02 03 00 01 79 04 A8 03 10 00 E5 F8 ");
}

TEST(Packet, TelegramLongerThan280BytesIsNotWrapped) {
    // 280 is the exact fit: 16 bytes before the telegram, 2 after it and 2 at the end make 300.
    // One byte more gives an empty result, not a cut or longer packet.
    EXPECT_EQ(links::wrapPacket(Bytes(280, 0x11), links::kBodyRequest, 1, {}).size(), 300u);
    EXPECT_TRUE(links::wrapPacket(Bytes(281, 0x11), links::kBodyRequest, 1, {}).empty());
}

TEST(Packet, NetworkNumberTexts) {
    struct Case {
        const char* text;
        bool valid;
    };
    for (auto [text, valid] : {Case{"192.168.0.10", true}, Case{"0.0.0.0", true}, Case{"1.2.3", false},
                               Case{"1.2.3.256", false}, Case{"1..2.3", false}, Case{"1.2.3.4.5", false},
                               Case{"a.b.c.d", false}, Case{"", false}, Case{"1.2.3.", false}}) {
        links::NetworkNumber n{9, 9, 9, 9};
        EXPECT_EQ(links::parseNetworkNumber(text, n), valid) << text;
        if (!valid) {
            EXPECT_EQ(n, (links::NetworkNumber{9, 9, 9, 9})) << text;
        }
    }
    links::NetworkNumber n{};
    links::parseNetworkNumber("192.168.0.10", n);
    EXPECT_EQ(n, (links::NetworkNumber{192, 168, 0, 10}));
}

TEST(SentLine, MasksTheBytesItsBuilderNamesSecret) {
    Bytes key{0x68, 0x1B, 0x1B, 0x68, 0x53, 0x01, 0x51, 0x0F, 0xFF, 0x0A, 0x14, 0x78, 0x56, 0x34, 0x12};
    // The 16 key bytes fill offsets 15 to 30, with the checksum at 31 and the stop byte at 32.
    // That matches the length byte 1B: 27 bytes from offset 4 to 30.
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(0xA0 + i));
    key.push_back(0x00);
    key.push_back(0x16);
    std::string line = links::sentLine(key, mbus::tovik::secretOf(key));
    EXPECT_EQ(line, "Sent: 68 1B 1B 68 53 01 51 0F FF 0A 14 78 56 34 12 " + [] {
        std::string stars;
        for (int i = 0; i < 16; ++i) stars += "** ";
        return stars;
    }() + "** 16 ");  // the checksum would give a byte of the key away
        const Bytes nke{0x10, 0x40, 0xFE, 0x3E, 0x16};
    EXPECT_EQ(links::sentLine(nke, mbus::tovik::secretOf(nke)), "Sent: 10 40 FE 3E 16 ");
    EXPECT_EQ(links::sentLine(nke, {.offset = 1, .length = 2}), "Sent: 10 ** ** 3E 16 ");
    // A range reaching past the end is clipped: offsets 4 to 12 are asked for, but byte 4 is the
    // last one and is masked.
    EXPECT_EQ(links::sentLine(nke, {.offset = 4, .length = 9}), "Sent: 10 40 FE 3E ** ");
}

// A telegram in one log line shows its first 512 bytes and then its length, whichever line it is.
TEST(TelegramLines, ALongTelegramShowsItsFirst512BytesAndItsLength) {
    const auto telegram = [](std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        return bytes;
    };
    const auto hexOf = [](const Bytes& bytes, std::size_t count) {
        return common::hexLine(bytes.data(), count);
    };
    const Bytes whole = telegram(512), longer = telegram(513), flood = telegram(30'000);
    EXPECT_EQ(links::sentLine(whole), "Sent: " + common::hexLine(whole));
    EXPECT_EQ(links::sentLine(longer), "Sent: " + hexOf(longer, 512) + "... (513 bytes)");
    EXPECT_EQ(links::sentLine(flood), "Sent: " + hexOf(flood, 512) + "... (30000 bytes)");
    // A secret across the cut is masked as far as it is shown.
    const std::string masked = links::sentLine(longer, {.offset = 510, .length = 10});
    // The secret covers offsets 510 to 519, but only 510 and 511 lie before the cut, hence two
    // masked bytes.
    EXPECT_EQ(masked, "Sent: " + hexOf(longer, 510) + "** ** ... (513 bytes)");

    common::LineLog log;
    mbus::decodeTelegram(flood, {}, log);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Respond: " + hexOf(flood, 512) + "... (30000 bytes)");
}

namespace gw = sim::gateway;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Unwrap, FirstPacketAnnouncesTheNetworkAndCarriesNoTelegram) {
    common::LineLog log;
    links::NetworkNumber n{};
    // The count of 1 marks the first packet: its network number is stored and logged, and the E5
    // inside it is not handed on.
    auto u = links::unwrapPacket(gw::dataPacket({10, 20, 30, 40}, 0, 0xA1, {0xE5}), 1, n, log);
    EXPECT_TRUE(u.valid);
    EXPECT_TRUE(u.telegram.empty());
    EXPECT_EQ(n, (links::NetworkNumber{10, 20, 30, 40}));
    EXPECT_THAT(log.lines, ElementsAre("Connected LUMO Network number: 10.20.30.40"));
}

// The sizes lie around the wrap of the length byte: 251 gives 255, 252 gives 0, 254 gives 2 and
// 255 gives 3. A length byte below 4 therefore stands for 252 to 255 telegram bytes, not for a
// negative length.
TEST(Unwrap, TelegramLengthFromByte22AndTheStatusAfterIt) {
    // n telegram bytes; the length byte is n + 4 modulo 256.
    for (std::size_t n : {0u, 1u, 60u, 251u, 252u, 254u, 255u}) {
        common::LineLog log;
        links::NetworkNumber net{};
        Bytes telegram(n, 0x5A);
        const Bytes packet = gw::dataPacket({1, 2, 3, 4}, 2, 0xA1, telegram,
                                            {.result = 1, .flags1 = gw::flags1::kDenied, .flags2 = gw::flags2::kTimeout});
        auto u = links::unwrapPacket(packet, 2, net, log);
        EXPECT_TRUE(u.valid) << n;
        EXPECT_EQ(u.telegram, telegram) << n;
        // The status is read behind the telegram, never from inside it.
        EXPECT_THAT(log.lines, ElementsAre("Action denied, no rights to perform it...", "Timeout expired...")) << n;
    }
    // Byte 22 = 2 means 254 bytes, byte 22 = 4 none.
    common::LineLog log;
    links::NetworkNumber net{};
    EXPECT_EQ(links::unwrapPacket(gw::dataPacket({}, 2, 0xA1, Bytes(254, 1)), 2, net, log).telegram.size(), 254u);
    EXPECT_EQ(gw::dataPacket({}, 2, 0xA1, Bytes(254, 1))[22], 2);
    EXPECT_EQ(gw::dataPacket({}, 2, 0xA1, {})[22], 4);
    EXPECT_THAT(log.lines, ElementsAre("Done!"));
}

TEST(Unwrap, StatusOnlyPacketsReportEveryFlagInOrder) {
    common::LineLog log;
    links::NetworkNumber net{};
    // All sixteen flag bits are set but eleven lines come out, so the remaining bits are passed
    // over without a line.
    auto u = links::unwrapPacket(gw::statusPacket({}, 3, {.result = 1, .flags1 = 0xFF, .flags2 = 0xFF}), 3, net, log);
    EXPECT_TRUE(u.valid);
    EXPECT_TRUE(u.telegram.empty());
    EXPECT_THAT(log.lines,
                ElementsAre("Error in header checksum...", "Error in telegram checksum...", "Wrong telegram length...",
                            "Bad telegram, unknow Start charachter...", "Action denied, no rights to perform it...",
                            "Unknown telegram...", "Start/Stop charachter not recognized...", "Bad network number...",
                            "Timeout expired...", "Bad m-bus command...", "Bad packet, general communication error..."));
}

TEST(Unwrap, SpoiltPacketsGiveOneLineAndNoTelegram) {
    struct Case {
        std::size_t offset;
        const char* line;
    };
    for (const Case& c : {Case{0, "Error in START byte of LUMO-2 response..."},
                          Case{19, "Error in header CRC of LUMO-2 response..."},
                          Case{100, "Error in packet CRC of LUMO-2 response..."},
                          Case{299, "Error in STOP byte of LUMO-2 response..."}}) {
        Bytes packet = gw::dataPacket({1, 2, 3, 4}, 2, 0xA1, {0xE5});
        // A flipped bit in byte 0 also upsets the sum over the whole packet, yet a single line is
        // logged: the first failed check ends the unwrapping. Byte 100 lies behind the one-byte
        // telegram, where the packet sum is what notices the change.
        packet[c.offset] ^= 0x40;
        if (c.offset == 299) packet[298] = gw::sum(packet, 0, 298);
        common::LineLog log;
        links::NetworkNumber net{9, 9, 9, 9};
        auto u = links::unwrapPacket(packet, 2, net, log);
        EXPECT_FALSE(u.valid) << c.line;
        EXPECT_TRUE(u.telegram.empty());
        EXPECT_THAT(log.lines, ElementsAre(c.line));
        EXPECT_EQ(net, (links::NetworkNumber{9, 9, 9, 9})) << c.line;
    }
}

// Records what the assembler reports. The callbacks hold this object's address, so it must stay
// where it was built; a copy's callbacks would go on filling the original's lists.
struct Assembled {
    links::PacketAssembler assembler;
    std::vector<Bytes> packets;
    std::vector<std::size_t> wrongCounts;
    Assembled() {
        assembler.onPacket = [this](const Bytes& p) { packets.push_back(p); };
        assembler.onWrongCount = [this](std::size_t n) { wrongCounts.push_back(n); };
    }
};

Bytes piece(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

TEST(Assembly, PiecesMakeOnePacketAndJoinedPacketsAreAllRead) {
    const Bytes a = gw::dataPacket({1, 2, 3, 4}, 2, 0xA1, {0xE5});
    const Bytes b = gw::dataPacket({1, 2, 3, 4}, 3, 0xA1, {0x68, 0x03});
    Assembled s;
    s.assembler.feed(piece(a, 0, 100));
    s.assembler.feed(piece(a, 100, 250));
    EXPECT_THAT(s.packets, IsEmpty());
    s.assembler.feed(piece(a, 250, 300));
    EXPECT_THAT(s.packets, ElementsAre(a));

    Assembled joined;
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    joined.assembler.feed(both);
    EXPECT_THAT(joined.packets, ElementsAre(a, b));
    EXPECT_THAT(joined.wrongCounts, IsEmpty());
    // A packet split across the joint of two pieces.
    Assembled straddle;
    Bytes third = b;
    // Makes a second feed of 400 bytes: the last 100 of a, which complete the 200 already fed, and
    // the whole of b.
    third.insert(third.begin(), a.begin() + 200, a.end());
    straddle.assembler.feed(piece(a, 0, 200));
    straddle.assembler.feed(third);
    EXPECT_THAT(straddle.packets, ElementsAre(a, b));
}

TEST(Assembly, StrayBytesCostAWrongCountLineButNotTheFraming) {
    const Bytes a = gw::dataPacket({1, 2, 3, 4}, 2, 0xA1, {0xE5});
    const Bytes b = gw::dataPacket({1, 2, 3, 4}, 3, 0xA1, {0x68});
    Assembled s;
    Bytes lump(10, 0xEE);  // 310 bytes: ten stray ones and a packet
    lump.insert(lump.end(), a.begin(), a.end());
    s.assembler.feed(lump);
    // The count reported is everything held at that moment, 10 + 300, not just the ten stray
    // bytes.
    EXPECT_THAT(s.wrongCounts, ElementsAre(310u));
    EXPECT_THAT(s.packets, ElementsAre(a));
    s.assembler.feed(b);
    EXPECT_THAT(s.packets, ElementsAre(a, b));

    // A stray start byte: the window does not end with a stop byte and is looked at again.
    Assembled one;
    Bytes spoilt{0x01};
    spoilt.insert(spoilt.end(), b.begin(), b.end());
    // The first 300 bytes begin with 01 but end with b's checksum, since b is shifted by one.
    // Moving on by a single byte finds b whole; dropping all 300 would lose it.
    one.assembler.feed(spoilt);
    EXPECT_THAT(one.packets, ElementsAre(b));
    EXPECT_THAT(one.wrongCounts, ElementsAre(301u));

    // Bytes that start no packet at all are reported at once.
    Assembled junk;
    junk.assembler.feed(Bytes(7, 0x55));
    EXPECT_THAT(junk.wrongCounts, ElementsAre(7u));
    EXPECT_EQ(junk.assembler.pending(), 0u);
}

TEST(NetworkNumberList, EntriesBySeparatorsAndTheRejectedOnes) {
    std::vector<std::string> rejected;
    // The gap between the two semicolons is skipped, not listed as rejected. 300 does not fit an
    // octet, so that entry is turned down while the one after it is still read.
    auto list = links::parseNetworkNumberList("1.2.3.4, 10.0.0.1;;300.1.1.1 5.6.7.8", &rejected);
    EXPECT_THAT(list, ElementsAre(links::NetworkNumber{1, 2, 3, 4}, links::NetworkNumber{10, 0, 0, 1},
                                  links::NetworkNumber{5, 6, 7, 8}));
    EXPECT_THAT(rejected, ElementsAre("300.1.1.1"));
}

}  // namespace
