#include "link/packet.h"

#include <gtest/gtest.h>

#include "link/link_manager.h"
#include "tovik/commands.h"

namespace {

using common::Bytes;

TEST(Packet, WrapsARequestExactlyAsTheGatewayExpects) {
    Bytes p = links::wrapPacket({0x10, 0x7B, 0x01, 0x7C, 0x16}, links::kBodyRequest, 1, {0, 0, 0, 0});
    ASSERT_EQ(p.size(), 300u);
    Bytes head(p.begin(), p.begin() + 23);
    EXPECT_EQ(common::hexLine(head), "01 00 00 00 00 00 00 01 00 01 03 04 A1 07 00 00 10 7B 01 7C 16 25 AA ");
    for (std::size_t i = 23; i < 298; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(p[298], 0x9F);
    EXPECT_EQ(p[299], 0x04);
}

TEST(Packet, CarriesCounterNetworkAndTelegramKind) {
    Bytes p = links::wrapPacket({0xE5}, links::kBodyTelegram, 0x0203, {192, 168, 0, 10});
    ASSERT_EQ(p.size(), 300u);
    EXPECT_EQ(common::hexLine(Bytes(p.begin(), p.begin() + 18)), "01 C0 A8 00 0A 00 02 03 00 01 79 04 A8 03 10 00 E5 F8 ");
}

TEST(Packet, TelegramLongerThan280BytesIsNotWrapped) {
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
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(0xA0 + i));
    key.push_back(0x00);
    key.push_back(0x16);
    std::string line = links::sentLine(key, tovik::secretOf(key));
    EXPECT_EQ(line, "Sent: 68 1B 1B 68 53 01 51 0F FF 0A 14 78 56 34 12 " + [] {
        std::string stars;
        for (int i = 0; i < 16; ++i) stars += "** ";
        return stars;
    }() + "00 16 ");
        const Bytes nke{0x10, 0x40, 0xFE, 0x3E, 0x16};
    EXPECT_EQ(links::sentLine(nke, tovik::secretOf(nke)), "Sent: 10 40 FE 3E 16 ");
    EXPECT_EQ(links::sentLine(nke, {.offset = 1, .length = 2}), "Sent: 10 ** ** 3E 16 ");
    EXPECT_EQ(links::sentLine(nke, {.offset = 4, .length = 9}), "Sent: 10 40 FE 3E ** ");
}

}  // namespace
