// "Send table with meters in Tovik": the receiver's list replaced by the table, the meters given
// their primary addresses through the receiver, their keys sent, and all of it read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/devices/demo_network.h"
#include "tovik_fixture.h"

namespace {

using scenario::keyBytes;
using scenario::keyText;
using scenario::TovikProgram;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the whole chain that replaces the receiver's list with the table: delete everything, add
// the meters, give them primary addresses, send the keys, then read back and compare. The tests
// check the full run, the refusals before it, a lost deletion and a stop halfway, and then the
// comparison by itself. Each waits for the chain to settle, because a chain left active would
// carry over into the next address walk. The keys differ in their first byte, so a key sent to the
// wrong meter is noticed.
void threeMeters(TovikProgram& p) {
    p.table({{"11111111", "", keyText(0x10)}, {"22222222", "", keyText(0x20)}, {"33333333", "", keyText(0x30)}});
}

TEST(TovikProgramming, TheTableGoesIntoTheReceiverAndReadsBackTheSame) {
    TovikProgram p;
    // This meter is not in the table, so finding exactly three slots later proves that the
    // deletion took place.
    p.tovik.addMeter("99999999", 9, keyBytes(0x90));  // an old meter, deleted by the chain
    threeMeters(p);
    auto& f = p.form();
    // Addresses count up from here, so the three meters get 5, 6 and 7.
    f.UD_autoAddress.setPosition(5);
    p.world.dialogs().answer(platform::Answer::Yes);
    // The larger limit leaves room for all the steps of the chain, which run one after another
    // from this single click.
    ASSERT_TRUE(p.run(f.BitBtn54, 3'600'000));
    EXPECT_EQ(p.world.dialogs().last().text, "Are you sure you want send whole table? Old meters will be deleted");

    const auto slots = p.tovik.listedSlots();
    // An ASSERT, because the loop below indexes three slots.
    ASSERT_EQ(slots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Slot i belongs to table row i + 1, since row 0 holds no meter.
        EXPECT_EQ(slots[i].id, p.cell(ops::kColId, static_cast<int>(i) + 1));
        EXPECT_EQ(slots[i].address, 5 + static_cast<int>(i));
        EXPECT_EQ(p.cell(ops::kColAddress, static_cast<int>(i) + 1), std::to_string(5 + i));
        // The key is optional in a slot, so it is checked for presence before it is dereferenced.
        ASSERT_TRUE(slots[i].key) << i;
        EXPECT_EQ(*slots[i].key, keyBytes(0x10 * (static_cast<int>(i) + 1)));
    }
    EXPECT_EQ(p.cell(ops::kColAddress, 4), "");  // the trailing empty row gets no address
    // The deletion has to be the first telegram, or it would wipe out meters that were just added.
    EXPECT_EQ(p.toTovik().front(), "68 0B 0B 68 53 14 51 0F FF 82 04 01 40 00 00 8D 16 ");
    for (const char* line : {"Deleting all meters...", "Done!", "Starting automatic programming of all table...",
                             "Starting to set Primary addresses...", "Setting primary address 5 to meter 11111111",
                             "Auto addressing has finished!", "Tovik matches the table: 3 meters, 3 keys"})
        EXPECT_TRUE(p.logHas(line)) << line;
    // The result of the comparison closes the log, so it was made after the keys were sent and the
    // memory read back.
    EXPECT_EQ(p.lastLog(), "Tovik matches the table: 3 meters, 3 keys");
    EXPECT_EQ(p.main().tovikSession().chain, tovik::Chain::Idle);
    EXPECT_TRUE(p.serialClosed());
    EXPECT_TRUE(f.BitBtn54.enabled());
    EXPECT_TRUE(f.Butt_find_primary.enabled());
    // No key went into the log in clear, in the frames sent or in the replies read back.
    for (int first : {0x10, 0x20, 0x30})
        for (const auto& line : p.log()) EXPECT_EQ(line.find(keyText(first).substr(2, 4)), std::string::npos) << line;
}

// Both refusals must come before the question and before the deletion; otherwise the old list
// would be lost for a table that cannot be sent. In the second row 249 + 3 - 1 = 251, one above
// the highest address.
TEST(TovikProgramming, RefusalsComeBeforeTheListIsDeleted) {
    struct Case {
        // Names the row when a check fails.
        const char* what;
        const char* address;
        // First address for the automatic numbering.
        int start;
        bool tableAddresses;
        const char* line;
    } cases[] = {
        {"a bad receiver address", "300", 1, false, "Error in TovikPrimary address, skipping..."},
        {"addresses past 250", "20", 249, false,
         "Start address 249 leaves no primary address for the last of 3 meters (250 is the highest), nothing sent..."},
    };
    for (const auto& c : cases) {
        TovikProgram p;
        // The old meter shows whether a deletion slipped through before the refusal.
        p.tovik.addMeter("99999999");
        threeMeters(p);
        auto& f = p.form();
        f.Edit_rvnAddress.setText(c.address);
        f.UD_autoAddress.setPosition(c.start);
        f.Check_tableAddress.setChecked(c.tableAddresses);
        p.world.dialogs().answer(platform::Answer::Yes);
        ASSERT_TRUE(p.run(f.BitBtn54));
        EXPECT_THAT(p.bus().received(), IsEmpty()) << c.what;
        EXPECT_EQ(p.lastLog(), c.line) << c.what;
        EXPECT_THAT(p.listed(), ElementsAre("99999999")) << c.what;
        // The queued Yes is still unused, which proves that the dialog did not come up.
        EXPECT_EQ(p.world.dialogs().pendingAnswers(), 1u) << c.what << ": the question was not asked";
    }
}

// Adding a single meter answers silence with a status request. Here the deletion itself has to be
// repeated, because the rest of the chain relies on an empty list.
TEST(TovikProgramming, ALostDeletionIsSentAgainNotAStatusRequest) {
    TovikProgram p;
    p.tovik.addMeter("99999999");
    p.table({{"11111111", "7", keyText(0x10)}});
    p.form().Check_tableAddress.setChecked(true);
    // Only the first telegram is lost, and that is the deletion.
    p.tovik.ignoreNext(1);
    p.world.dialogs().answer(platform::Answer::Yes);
    // Clicked without running on, so the table can be cut down before the chain gets to it.
    p.form().BitBtn54.userClick();
    // The table has one row only (no trailing one): auto addressing has nothing to do, the
    // chain ends there.
    p.form().Grid_bmeters.setRowCount(2);
    ASSERT_TRUE(p.runToEnd(3'600'000));
    const auto sent = p.toTovik();
    // Guards the two accesses by index that follow.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_TRUE(p.logHas("Deleting all meters again, attempt 1"));
    EXPECT_THAT(p.listed(), ElementsAre("11111111"));
    EXPECT_TRUE(p.logHas("Nothing to auto address..."));
    EXPECT_EQ(p.main().tovikSession().chain, tovik::Chain::Idle);
    // Telegrams starting with 68 1B 1B carry the keys. The count is taken from the log, where sent
    // frames are written with this prefix.
    EXPECT_EQ(p.countPrefix("Sent: 68 1B 1B"), 0);  // no keys without addresses
}

// Stopping the walk must also clear the chain. If it stayed active, the end of a later walk
// started by hand would look like the chain's own and send the keys.
TEST(TovikProgramming, StopAddrEndsTheChainForGood) {
    TovikProgram p;
    threeMeters(p);
    auto& f = p.form();
    p.world.dialogs().answer(platform::Answer::Yes);
    f.BitBtn54.userClick();
    // Runs just far enough for the walk to have begun, because the click below is meant to
    // interrupt it.
    ASSERT_TRUE(p.world.runUntil([&] { return p.main().autoAddress().running(); }, 600'000));
    f.BitBtn22.userClick();  // "Stop addr"
    ASSERT_TRUE(p.runToEnd(600'000));
    EXPECT_EQ(p.main().tovikSession().chain, tovik::Chain::Idle);
    // A walk of its own later does not send the receiver any keys.
    ASSERT_TRUE(p.run(f.BitBtn22, 600'000));
    EXPECT_TRUE(p.logHas("Auto addressing has finished!"));
    EXPECT_EQ(p.countPrefix("Sent: 68 1B 1B"), 0);
    EXPECT_TRUE(p.serialClosed());
}

// The first meter agrees in everything, the second differs in address and key, and each side has
// one meter the other lacks. 33333333 and 44444444 share address 8, so matching by address instead
// of ID would pair them wrongly.
TEST(TovikProgramming, TheComparisonNamesEveryDifferenceWithTheKeysMasked) {
    TovikProgram p;
    p.tovik.addMeter("11111111", 5, keyBytes(0x10));
    p.tovik.addMeter("22222222", 6, keyBytes(0x20));
    p.tovik.addMeter("44444444", 8);
    p.table({{"11111111", "5", keyText(0x10)}, {"22222222", "7", keyText(0x21)}, {"33333333", "8", ""}});
    p.form().CompareTovik1.click();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_TRUE(p.logHas("Meter 33333333 of the table is missing in the Tovik"));
    EXPECT_TRUE(p.logHas("Meter 44444444 in the Tovik (slot 3) is not in the table"));
    EXPECT_TRUE(p.logHas("Meter 22222222 (slot 2): address 6 in the Tovik, 7 in the table"));
    // Only the first four digits of each key are shown. The keys start with 20 21 and 21 22, so
    // the difference is still visible.
    EXPECT_TRUE(p.logHas("Meter 22222222 (slot 2): the key in the Tovik (2021****************************) "
                         "differs from the table's (2122****************************)"));
    // A meter that agrees gets no line at all, and the closing line about a match must be missing
    // as soon as anything differs.
    EXPECT_EQ(p.countPrefix("Meter 11111111"), 0);
    EXPECT_EQ(p.countPrefix("Tovik matches"), 0);
    // Nothing of the table changes.
    EXPECT_EQ(p.cell(ops::kColAddress, 2), "7");
    EXPECT_EQ(p.cell(ops::kColAesKey, 2), keyText(0x21));
    EXPECT_TRUE(p.serialClosed());
}

// On the demonstration network: the receiver's status and memory with its keys, the meters
// found added again, the table sent with its keys, and read back the same.
TEST(TovikProgramming, OnTheDemoNetwork) {
    // Primary=30 is given in the settings, so this test does not fill in the receiver's address on
    // the form.
    scenario::BusProgram p("Retry=1\r\n[Tovik]\r\nPrimary=30\r\nSecondary=00000001\r\n");
    sim::addDemoMeters(p.bus(), 2400);
    auto& tovik = sim::addDemoTovik(p.bus(), 2400);
    p.startLoggedIn();
    auto& f = p.form();
    f.BitBtn52.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.count("Currently activated devices: 3"), 1);
    // The keys have to be read here, because the table is sent back with them later and the final
    // line counts three.
    p.world.dialogs().answer(platform::Answer::Yes);
    f.BitBtn51.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"70000001", "70000002", "70000003"}));
    // 16 key bytes written as 32 hex digits.
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(f.Grid_bmeters.cell(ops::kColAesKey, r).size(), 32u);

    // Adding meters the receiver already has must not create second entries; the final comparison
    // still finds three.
    for (int r = 1; r <= 3; ++r) p.main().state().setMarked(r, true);
    f.AddIDinTovik1.click();
    ASSERT_TRUE(p.runToEnd());
    // A start address of 40 gives 40, 41 and 42, which the last loop checks in slot order.
    f.UD_autoAddress.setPosition(40);
    p.world.dialogs().answer(platform::Answer::Yes);
    f.BitBtn54.userClick();
    ASSERT_TRUE(p.runToEnd(3'600'000));
    EXPECT_EQ(p.lastLog(), "Tovik matches the table: 3 meters, 3 keys");
    int address = 40;
    for (const auto& s : tovik.listedSlots()) EXPECT_EQ(s.address, address++) << s.id;
}

}  // namespace
