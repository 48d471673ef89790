// The Tovik receiver's meter list, status and clock, driven as a technician does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tovik_fixture.h"

namespace {

using scenario::TovikProgram;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Presses the buttons of the receiver's form and compares what reached the simulated receiver, the
// meter list it then holds and the log. BitBtn42 adds meters, BitBtn43 deletes them, BitBtn51
// reads the memory, BitBtn52 the status, and BitBtn53 sets the clock. Fields, dialog answers and
// simulated disturbances are prepared before the button is run, because they act on what comes
// next. An ID travels lowest byte first, so 12345678 appears in the telegram as 78 56 34 12.
TEST(TovikMeterList, AddAndDeleteOneMeter) {
    TovikProgram p;
    auto& f = p.form();
    f.Edit_IDtovik.setText("12345678");
    ASSERT_TRUE(p.run(f.BitBtn42));
    EXPECT_THAT(p.listed(), ElementsAre("12345678"));
    EXPECT_EQ(p.toTovik().front(), "68 0B 0B 68 53 14 51 0F FF 01 04 78 56 34 12 DF 16 ");
    EXPECT_TRUE(p.logHas("Activating meter 12345678"));
    EXPECT_TRUE(p.serialClosed());

    // The ID field still holds 12345678, so the delete acts on the meter just added.
    ASSERT_TRUE(p.run(f.BitBtn43));
    EXPECT_THAT(p.listed(), IsEmpty());
    EXPECT_TRUE(p.logHas("Deleting meter 12345678"));
    // The button that adds must be usable again once the work has ended.
    EXPECT_TRUE(f.BitBtn42.enabled());
}

TEST(TovikMeterList, ASilentReceiverIsAskedForItsStatusThenLeft) {
    TovikProgram p("Retry=2\r\n");
    // Ten is more than the three telegrams expected, so the receiver stays silent to the end.
    p.tovik.ignoreNext(10);
    p.form().Edit_IDtovik.setText("12345678");
    ASSERT_TRUE(p.run(p.form().BitBtn42));
    // The add telegram goes out once. After silence the receiver is asked for its status instead,
    // twice because of Retry=2. The checksum covers the control byte and the address: 7B + 14 =
    // 8F, where 14 is address 20 in hex.
    EXPECT_THAT(p.toTovik(), ElementsAre("68 0B 0B 68 53 14 51 0F FF 01 04 78 56 34 12 DF 16 ",
                                         "10 7B 14 8F 16 ", "10 7B 14 8F 16 "));
    EXPECT_TRUE(p.logHas("Reading Tovik again, attempt 1"));
    EXPECT_TRUE(p.logHas("Reading Tovik again, attempt 2"));
    EXPECT_TRUE(p.serialClosed());
}

// Each row has one wrong field and the other two valid, so the expected line can only come from
// that field. The short meter ID is refused without a log line.
TEST(TovikMeterList, BadInputsSendNothing) {
    struct Case {
        const char* tovikId;
        const char* address;
        const char* meterId;
        const char* line;  // nullptr: nothing is logged
    } cases[] = {
        {"0000001", "20", "12345678", "Tovik ID is wrong, must be 8 digits..."},
        {"00000001", "", "12345678", "No primary address for Tovik..."},
        {"00000001", "2a", "12345678", "Error in TovikPrimary address, skipping..."},
        {"00000001", "253", "12345678", "Error in TovikPrimary address, skipping..."},
        {"00000001", "20", "1234567", nullptr},
    };
    for (const auto& c : cases) {
        TovikProgram p;
        auto& f = p.form();
        f.Edit_tovikID.setText(c.tovikId);
        f.Edit_rvnAddress.setText(c.address);
        f.Edit_IDtovik.setText(c.meterId);
        // Only lines added after this point are compared, so whatever was logged earlier does not
        // matter.
        const std::size_t before = p.log().size();
        // Adding and deleting must refuse the same input in the same way, which is why the line is
        // expected twice below.
        for (ui::Button* b : {&f.BitBtn42, &f.BitBtn43}) ASSERT_TRUE(p.run(*b));
        EXPECT_THAT(p.bus().received(), IsEmpty()) << c.address << " " << c.meterId;
        std::vector<std::string> lines(p.log().begin() + static_cast<long>(before), p.log().end());
        if (c.line)
            EXPECT_THAT(lines, ElementsAre(c.line, c.line));
        else
            EXPECT_THAT(lines, IsEmpty());
    }
}

TEST(TovikMeterList, DeleteAllAsksBeforeTheLinkIsOpened) {
    TovikProgram p;
    p.tovik.addMeter("11111111");
    auto& f = p.form();
    f.Check_deleteAll.setChecked(true);
    // The answer is queued before the click, because the question comes up while the action runs.
    p.world.dialogs().answer(platform::Answer::No);
    ASSERT_TRUE(p.run(f.BitBtn43));
    EXPECT_EQ(p.world.dialogs().last().text, "Are you sure you want to delete ALL?");
    EXPECT_EQ(p.world.dialogs().last().caption, "Exit Confirmation");
    EXPECT_THAT(p.bus().received(), IsEmpty());
    // After No the port must not even have been opened, not merely have stayed quiet.
    EXPECT_FALSE(p.main().link().state().serialOpen);

    p.world.dialogs().answer(platform::Answer::Yes);
    ASSERT_TRUE(p.run(f.BitBtn43));
    // One telegram empties the whole list, whatever IDs it holds, and ElementsAre also proves that
    // nothing else was sent.
    EXPECT_THAT(p.toTovik(), ElementsAre("68 0B 0B 68 53 14 51 0F FF 82 04 01 40 00 00 8D 16 "));
    EXPECT_THAT(p.listed(), IsEmpty());
}

TEST(TovikMeterList, StatusAndTheClockFromThePc) {
    TovikProgram p;
    p.tovik.addMeter("11111111");
    auto& f = p.form();
    // The clock has to be set before the status is read, because the date and time line expected
    // below shows the value written here.
    ASSERT_TRUE(p.run(f.BitBtn53));  // the PC's clock: 20 December 2026, 10:30
    const auto clock = p.tovik.clock();
    EXPECT_EQ(clock.year, 2026);
    EXPECT_EQ(clock.month, 12);
    EXPECT_EQ(clock.day, 20);
    EXPECT_EQ(clock.hour, 10);
    ASSERT_TRUE(p.run(f.BitBtn52));
    for (const char* line : {"Tovik  devices info: ", "Devices allowed: 64", "Currently activated devices: 1",
                             "Flag status: 00000000", "Date and Time of Tovik: 10:30, 20.12.26"})
        EXPECT_TRUE(p.logHas(line)) << line;

    // A status telegram one byte short, or with a bad checksum, shows nothing of its content.
    p.tovik.shortenStatus(1);
    // The refusal must be the last line of the log, so none of the status values can follow it.
    ASSERT_TRUE(p.run(f.BitBtn52));
    EXPECT_EQ(p.lastLog(), "Not a Tovik status telegram...");
    p.tovik.spoilChecksum(1);
    ASSERT_TRUE(p.run(f.BitBtn52));
    EXPECT_EQ(p.lastLog(), "Wrong CRC");

    // At address 0 the status is not asked for.
    p.bus().clearReceived();
    // The telegrams of the earlier steps were cleared first, otherwise the check for an empty bus
    // could not hold.
    f.Edit_rvnAddress.setText("0");
    ASSERT_TRUE(p.run(f.BitBtn52));
    EXPECT_THAT(p.bus().received(), IsEmpty());
    EXPECT_TRUE(p.serialClosed());
}

TEST(TovikMeterList, AddAllSkipsEmptyRowsAndRetriesASilentOne) {
    TovikProgram p;
    // The middle row has no ID and must be passed over without ending the walk, so 22222222 still
    // gets its turn.
    p.table({{"11111111"}, {""}, {"22222222"}});
    p.tovik.ignoreNext(1);
    auto& f = p.form();
    // With this box checked, BitBtn42 works through the table instead of the single ID field.
    f.Check_deleteAll.setChecked(true);
    ASSERT_TRUE(p.run(f.BitBtn42));
    EXPECT_THAT(p.listed(), ElementsAre("11111111", "22222222"));
    EXPECT_TRUE(p.logHas("Setting again ID: 11111111, attempt 1"));
    EXPECT_TRUE(p.logHas("Process finished (activating/deleting meters) "));
    // The empty rows never become FFFFFFFF, "any meter".
    for (const auto& t : p.toTovik()) EXPECT_EQ(t.find("FF FF FF FF"), std::string::npos) << t;
    // Two telegrams for 11111111, the ignored one and its repeat, and one for 22222222.
    EXPECT_EQ(p.toTovik().size(), 3u);
    EXPECT_TRUE(p.serialClosed());
}

TEST(TovikMeterList, TheMemoryReadCoversAllSixtyFourSlotsWithTheirKeys) {
    TovikProgram p;
    // IDs and addresses rise together, 10000001 with 101 up to 10000064 with 164, so a row shifted
    // by one slot would show. Odd slots get a key and even ones none, so both kinds are read.
    for (int i = 1; i <= 64; ++i)
        p.tovik.addMeter(std::to_string(10000000 + i), 100 + i,
                         i % 2 ? std::optional(scenario::keyBytes(i)) : std::nullopt);
    p.world.dialogs().answer(platform::Answer::Yes);  // "Do you want to read also AES-128 keys?"
    ASSERT_TRUE(p.run(p.form().BitBtn51));
    EXPECT_EQ(p.world.dialogs().last().caption, "Save Confirmation");
    auto& g = p.form().Grid_bmeters;
    // 64 meters, the row above them and one empty row at the end, which is checked further down.
    ASSERT_EQ(g.rowCount(), 66);
    for (int r = 1; r <= 64; ++r) {
        EXPECT_EQ(p.cell(ops::kColId, r), std::to_string(10000000 + r));
        EXPECT_EQ(p.cell(ops::kColAddress, r), std::to_string(100 + r)) << r;
        EXPECT_EQ(p.cell(ops::kColAesKey, r), r % 2 ? scenario::keyText(r) : std::string(32, '0')) << r;
    }
    EXPECT_EQ(p.cell(ops::kColId, 65), "");
    EXPECT_EQ(p.cell(ops::kColAddress, 65), "");
    // The whole memory with its keys arrives in four logged replies.
    EXPECT_EQ(p.countPrefix("Respond: "), 4);
    EXPECT_TRUE(p.serialClosed());
}

// A block given up must not shift the rest: the meters read later fill the table from row 1 but
// keep their own addresses.
TEST(TovikMeterList, ASilentOrDamagedBlockIsAskedAgainAndAddressesStayWithTheirMeters) {
    TovikProgram p("Retry=1\r\n");
    for (int i = 1; i <= 30; ++i) p.tovik.addMeter(std::to_string(20000000 + i), i);
    // Block 1 stays silent twice (given up), block 2 is damaged once (asked again).
    p.tovik.ignoreNext(2);
    ASSERT_TRUE(p.run(p.form().BitBtn51));  // No to the keys
    auto& g = p.form().Grid_bmeters;
    // The first 24 of 30 meters are lost with their block, which leaves 6 meters plus the top row
    // and the empty last one.
    ASSERT_EQ(g.rowCount(), 8);
    EXPECT_EQ(p.cell(ops::kColId, 1), "20000025");
    EXPECT_EQ(p.cell(ops::kColAddress, 1), "25");
    EXPECT_EQ(p.cell(ops::kColAddress, 6), "30");
    // With Retry=1 the silent block is asked for twice in all, so one repeat is logged.
    EXPECT_EQ(p.count("Reading Tovik again 1"), 1);

    TovikProgram q;
    for (int i = 1; i <= 3; ++i) q.tovik.addMeter(std::to_string(30000000 + i), i + 40);
    q.tovik.spoilChecksum(1);
    q.tovik.splitReplies(1, 400);  // the first block is whole only in the tick after
    ASSERT_TRUE(q.run(q.form().BitBtn51));
    EXPECT_TRUE(q.logHas("Wrong CRC"));
    // The damaged reply and the late one together cost a single repeat: a reply still arriving is
    // waited for, not asked for again.
    EXPECT_EQ(q.count("Reading Tovik again 1"), 1);
    EXPECT_EQ(q.cell(ops::kColId, 3), "30000003");
    EXPECT_EQ(q.cell(ops::kColAddress, 3), "43");
    EXPECT_EQ(q.form().Grid_bmeters.rowCount(), 5);
}

TEST(TovikMeterList, AddTheMarkedRows) {
    TovikProgram p;
    p.table({{"11111111"}, {"22222222"}, {""}, {"44444444"}});
    auto& st = p.main().state();
    // Called with no row marked, so the hook has to refuse by itself before anything is sent.
    p.main().meterTable().hooks.addIdsInTovik();
    EXPECT_EQ(p.lastLog(), "Nothing selected from the table...");
    EXPECT_THAT(p.bus().received(), IsEmpty());

    // One marked row: that row, not the one clicked last.
    st.setMarked(2, true);
    p.markRow(1);
    st.setMarked(1, false);
    p.form().AddIDinTovik1.click();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_THAT(p.listed(), ElementsAre("22222222"));

    // Row 3 is empty and must be skipped. The first telegram is ignored, so 11111111 gets in only
    // through a repeat.
    for (int r : {1, 3, 4}) st.setMarked(r, true);
    p.tovik.ignoreNext(1);
    p.form().AddIDinTovik1.click();
    // Checked between the click and the run, while the work is still under way; the same group
    // must be enabled again afterwards.
    EXPECT_FALSE(p.form().Group_search.enabled());
    ASSERT_TRUE(p.runToEnd());
    // The receiver lists meters in the order they were added, so 22222222 from the first pass
    // stays in front.
    EXPECT_THAT(p.listed(), ElementsAre("22222222", "11111111", "44444444"));
    EXPECT_TRUE(p.form().Group_search.enabled());
    EXPECT_FALSE(p.form().ProgressBar1.visible());
    EXPECT_EQ(p.form().Butt_readall.caption(), "Read all meters");
    EXPECT_TRUE(p.serialClosed());
}

}  // namespace
