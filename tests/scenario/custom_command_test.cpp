// The custom command: hex syntax, one write, the answer in the log.
#include "operations/custom_command.h"

#include <gtest/gtest.h>

#include "bus_fixture.h"

namespace {

using scenario::BusProgram;

TEST(CustomCommand, HexSyntax) {
    struct Case {
        std::string text;
        common::Bytes bytes;
        std::string error;
    };
    // Spaces divide the text into groups, and a group gives one byte from its first two digits:
    // "123" becomes 12, a single "1" becomes 01. The lower limit of two symbols counts the space,
    // so "1 " passes where "1" is refused.
    const std::vector<Case> cases{
        {"10 7B 01 7C 16", {0x10, 0x7B, 0x01, 0x7C, 0x16}, ""},
        {"1 2", {0x01, 0x02}, ""},
        {"123 4", {0x12, 0x04}, ""},
        {"1 ", {0x01}, ""},
        {"AB  CD", {0xAB, 0xCD}, ""},
        {"1", {}, "Wrong custom hex command, 2 symbols at least..."},
        {"7b", {}, "Wrong custom hex command, 0..F uppercase allowed"},
        {"10:7B", {}, "Wrong custom hex command, 0..F uppercase allowed"},
    };
    for (const auto& c : cases) {
        const auto got = ops::parseHexCommand(c.text);
        EXPECT_EQ(got.bytes, c.bytes) << c.text;
        EXPECT_EQ(got.error, c.error) << c.text;
    }
}

TEST(CustomCommand, AnswersShowControlCharactersEscaped) {
    EXPECT_EQ(ops::printableAnswer(common::toBytes("OK\r\nSent: 10")), "OK\\x0D\\x0ASent: 10");
    // The backslash is escaped too, so that one in the answer cannot be mistaken for the start of
    // an escape.
    EXPECT_EQ(ops::printableAnswer({0x5C, 0xFF}), "\\x5C\\xFF");
}

TEST(CustomCommand, AnswersHideTheKeyBytesOfAReceiversKeyCommand) {
    common::Bytes echo = common::toBytes("set encr=5,");
    // The key holds a line feed, a comma and a NUL. The hidden part therefore has to be measured
    // by its 16 bytes and cannot end at the first special character.
    const common::Bytes key{0x41, 0x0A, 0x2C, 0x00, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D};
    echo.insert(echo.end(), key.begin(), key.end());
    const common::Bytes done = common::toBytes("\r\nDone!\n");
    echo.insert(echo.end(), done.begin(), done.end());
    EXPECT_EQ(ops::printableAnswer(echo), "set encr=5,**\\x0D\\x0ADone!\\x0A");
    // An answer may break off within the key or lack the "set " in front; the key bytes that did
    // arrive are hidden all the same.
    EXPECT_EQ(ops::hexAnswer(common::toBytes("akey=12345678,AB")), "61 6B 65 79 3D 31 32 33 34 35 36 37 38 2C ** ** ");
    EXPECT_EQ(ops::printableAnswer(common::toBytes("encr=no comma here")), "encr=no comma here");
}

TEST(CustomCommand, HexCommandGoesOutInOneWriteAndItsAnswerIsLogged) {
    BusProgram p;
    p.meter(1, "11111111");
    p.startLoggedIn();
    p.form().Edit_command.setText("10 40 01 41 16");
    p.form().Butt_command_send.userClick();
    // The button is locked as soon as the click returns, while the answer is still awaited, so a
    // second command cannot start in between.
    EXPECT_FALSE(p.form().Butt_command_send.usable());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 40 01 41 16 "}));
    EXPECT_EQ(p.lastLog(), "E5 ");
    EXPECT_TRUE(p.serialClosed());

    p.form().Check_hex.setChecked(false);
    EXPECT_TRUE(p.form().Check_ascii.checked());
    p.form().Edit_command.setText("7b");
    // Unticking ASCII brings hex back. The refusal of "7b" below proves it, since as text it would
    // have been sent.
    p.form().Check_ascii.setChecked(false);
    p.form().Butt_command_send.userClick();
    EXPECT_EQ(p.lastLog(), "Wrong custom hex command, 0..F uppercase allowed");
    EXPECT_TRUE(p.serialClosed());
    EXPECT_FALSE(p.busy());
}

TEST(CustomCommand, UntickingHexTicksAsciiAndTheAnswerIsLoggedAsText) {
    BusProgram p;
    p.meter(1, "11111111");
    p.startLoggedIn();
    p.form().Check_hex.userClick();
    ASSERT_TRUE(p.form().Check_ascii.checked());
    // The text goes out unchanged, with no terminator: here the bytes of an SND_NKE.
    p.form().Edit_command.setText(std::string("\x10\x40\x01\x41\x16"));
    p.form().Butt_command_send.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 40 01 41 16 "}));
    // The meter's single byte E5 is not printable, so text mode shows it as an escape, where hex
    // mode logs "E5 ".
    EXPECT_EQ(p.lastLog(), "\\xE5");
    EXPECT_EQ(p.countPrefix("Sent: "), 0);
    EXPECT_TRUE(p.serialClosed());
}

}  // namespace
