// The meters' AES-128 keys in the Tovik receiver: typed, entered in the key window, sent, read
// back; never in clear in the event log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/key_entry_dialog.h"
#include "tovik_fixture.h"

namespace {

using scenario::keyBytes;
using scenario::keyText;
using scenario::TovikProgram;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// No line shows any two consecutive bytes of the key in clear, spaced or not.
void expectNoKeyIn(const std::vector<std::string>& log, const std::string& key) {
    const std::string spaced = key.substr(2, 2) + " " + key.substr(4, 2);
    for (const auto& line : log) {
        EXPECT_EQ(line.find(key.substr(2, 4)), std::string::npos) << line;
        EXPECT_EQ(line.find(spaced), std::string::npos) << line;
    }
}

TEST(TovikKeys, SendOneKeyAndReadItBackWithTheLogMasked) {
    TovikProgram p;
    p.tovik.addMeter("12345678");
    p.table({{"12345678"}, {"99999999"}, {"12345678"}});
    auto& f = p.form();
    const std::string key = keyText(0xA0);
    f.Edit_IDtovik.setText("12345678");
    f.Edit_aesKey.setText(key);
    ASSERT_TRUE(p.run(f.Butt_setAES));
    ASSERT_TRUE(p.tovik.listedSlots()[0].key);
    EXPECT_EQ(*p.tovik.listedSlots()[0].key, keyBytes(0xA0));
    std::string stars;
    for (int i = 0; i < 17; ++i) stars += "** ";
    EXPECT_TRUE(p.logHas("Sent: 68 1B 1B 68 53 14 51 0F FF 0A 14 78 56 34 12 " + stars + "16 "));
    EXPECT_TRUE(p.logHas("Setting AES-128 key for meter 12345678"));
    EXPECT_EQ(p.cell(ops::kColAesKey, 1), key);
    EXPECT_EQ(p.cell(ops::kColAesKey, 2), "");
    EXPECT_EQ(p.cell(ops::kColAesKey, 3), key);
    EXPECT_TRUE(p.serialClosed());

    f.Edit_aesKey.setText("");
    ASSERT_TRUE(p.run(f.Butt_readAES));
    EXPECT_EQ(f.Edit_aesKey.text(), key);
    // The custom command's answer line, the key reply: never the key.
    expectNoKeyIn(p.log(), key);
}

TEST(TovikKeys, AKeyThatIsNotThirtyTwoHexDigitsIsNeitherSentNorStored) {
    const struct {
        std::string key;
        const char* line;
    } cases[] = {
        {keyText(0x10).substr(0, 31), "Encryption key must be 16 bytes exactly (32 symbols), skipping..."},
        {"0011223344556677889900aabbccddee", "Wrong HEX key, 0..F uppercase allowed only"},
    };
    for (const auto& c : cases) {
        TovikProgram p;
        p.tovik.addMeter("12345678");
        p.table({{"12345678", "", keyText(0x50)}});
        auto& f = p.form();
        f.Edit_IDtovik.setText("12345678");
        f.Edit_aesKey.setText(c.key);
        ASSERT_TRUE(p.run(f.Butt_setAES));
        EXPECT_THAT(p.bus().received(), IsEmpty());
        EXPECT_TRUE(p.logHas(c.line));
        EXPECT_EQ(p.lastLog(), "Error in AES key for 12345678");
        EXPECT_EQ(p.cell(ops::kColAesKey, 1), keyText(0x50));
        EXPECT_FALSE(p.tovik.listedSlots()[0].key);
    }
}

TEST(TovikKeys, SendAllKeysRetriesASilentOneAndGivesTheControlsBack) {
    TovikProgram p;
    for (const char* id : {"11111111", "22222222", "33333333"}) p.tovik.addMeter(id);
    p.table({{"11111111", "1", keyText(0x10)}, {"22222222", "2", keyText(0x20)}, {"33333333", "3", keyText(0x30)}});
    p.tovik.ignoreNext(1);
    auto& f = p.form();
    f.Check_deleteAll.setChecked(true);
    f.Butt_setAES.userClick();
    EXPECT_FALSE(f.Butt_find_primary.enabled());
    ASSERT_TRUE(p.runToEnd());
    const auto slots = p.tovik.listedSlots();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(slots[static_cast<std::size_t>(i)].key) << i;
        EXPECT_EQ(*slots[static_cast<std::size_t>(i)].key, keyBytes(0x10 * (i + 1)));
    }
    EXPECT_TRUE(p.logHas("Setting again AES key: 11111111, attempt 1"));
    EXPECT_EQ(p.countPrefix("Sent: 68 1B 1B"), 4);
    for (ui::Button* b : {&f.Butt_find_primary, &f.Butt_readonce, &f.Butt_command_send, &f.BitBtn22})
        EXPECT_TRUE(b->enabled()) << b->name();
    EXPECT_EQ(f.BitBtn22.caption(), "Auto address");
    EXPECT_TRUE(p.serialClosed());
    for (int first : {0x10, 0x20, 0x30}) expectNoKeyIn(p.log(), keyText(first));
}

TEST(TovikKeys, ALateKeyReplyIsNeverStoredUnderTheNextMeter) {
    TovikProgram p("Retry=0\r\n");
    p.tovik.addMeter("11111111", 1, keyBytes(0x10));
    p.tovik.addMeter("22222222", 2);  // no key: the receiver answers zeros
    p.world.dialogs().answer(platform::Answer::Yes);
    p.form().BitBtn51.userClick();
    // The list reads on time; the first key read is answered after the wait for it has ended.
    ASSERT_TRUE(p.world.runUntil([&] { return p.form().Timer_readAESKey.enabled(); }, 60'000));
    p.tovik.answerLate(1, 650);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_NE(p.cell(ops::kColAesKey, 2), keyText(0x10));
    EXPECT_NE(p.cell(ops::kColAesKey, 1), std::string(32, '0'));
}

TEST(TovikKeys, TheKeyEntryWindowStoresWholeKeysOnly) {
    TovikProgram p;
    p.table({{"11111111"}, {""}, {"33333333"}});
    auto& dialog = p.app->keyEntry();
    auto& f = dialog.form();
    p.main().meterTable().takeInHand(3);
    p.form().EnterAES128key1.click();
    EXPECT_TRUE(f.visible());

    // Fewer than 32 digits: refused, nothing padded, the window stays.
    f.Edit_enterKey.setText(keyText(0xA0).substr(0, 30));
    f.BitBtn1.click();
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(p.cell(ops::kColAesKey, 3), "");
    EXPECT_EQ(p.lastLog(), "Encryption key must be 16 bytes exactly (32 symbols), skipping...");
    f.Edit_enterKey.type("z");  // not a hex digit: swallowed
    EXPECT_EQ(f.Edit_enterKey.text().size(), 30u);

    // Lower-case digits are taken as upper case; the row clicked last gets the key.
    std::string lower = keyText(0xA0);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    f.Edit_enterKey.setText(lower);
    f.BitBtn1.click();
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(p.cell(ops::kColAesKey, 3), keyText(0xA0));
    EXPECT_EQ(p.cell(ops::kColAesKey, 1), "");

    // Closed, the window forgets the key; "Use this Key for all" skips rows without an ID.
    p.form().EnterAES128key1.click();
    EXPECT_EQ(f.Edit_enterKey.text(), "");
    f.Edit_enterKey.setText(keyText(0x10));
    f.Check_allAES.setChecked(true);
    f.BitBtn1.click();
    EXPECT_EQ(p.cell(ops::kColAesKey, 1), keyText(0x10));
    EXPECT_EQ(p.cell(ops::kColAesKey, 2), "");
    EXPECT_EQ(p.cell(ops::kColAesKey, 3), keyText(0x10));

    // An empty field with "Use this Key for all" zeroes nothing.
    p.form().EnterAES128key1.click();
    f.BitBtn1.click();
    EXPECT_EQ(p.cell(ops::kColAesKey, 1), keyText(0x10));
    f.BitBtn2.click();
    EXPECT_FALSE(f.visible());
    EXPECT_THAT(p.bus().received(), IsEmpty());
    expectNoKeyIn(p.log(), keyText(0x10));
}

TEST(TovikKeys, SetAesKeyOfTheRowClickedLast) {
    TovikProgram p;
    p.tovik.addMeter("22222222");
    p.table({{"11111111", "", keyText(0x10)}, {"22222222", "", keyText(0x20)}});
    p.form().Check_deleteAll.setChecked(true);
    p.main().meterTable().takeInHand(2);
    p.form().SetAESkey1.click();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_FALSE(p.form().Check_deleteAll.checked());
    ASSERT_TRUE(p.tovik.listedSlots()[0].key);
    EXPECT_EQ(*p.tovik.listedSlots()[0].key, keyBytes(0x20));
    EXPECT_EQ(p.countPrefix("Sent: 68 1B 1B"), 1);
}

}  // namespace
