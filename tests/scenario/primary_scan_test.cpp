// The primary address scan and the respond timer, on virtual time with the simulated bus.
#include <gtest/gtest.h>

#include "bus_fixture.h"

namespace {

using scenario::BusProgram;

// Runs the address scan, and the single reads that share its respond timer, against the simulated
// bus. scan() starts the operation; the work then happens in timer ticks, 500 ms apart unless
// changed, and runToEnd moves virtual time until the operation is over. A tick takes the reply,
// adds a row or repeats the request, and sends the next one, so the tests compare the frames on
// the bus, the table rows and the log. One operation runs at a time, and the find button serves as
// Stop meanwhile.
TEST(PrimaryScan, OneSilentAddressWithRetryOneIsAskedTwiceThenTheLinkCloses) {
    BusProgram p;
    p.startLoggedIn();
    p.scan(5, 5);
    EXPECT_TRUE(p.busy());
    EXPECT_EQ(p.form().Butt_find_primary.caption(), "Stop");
    EXPECT_TRUE(p.form().ProgressBar1.visible());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 7B 05 80 16 ", "10 7B 05 80 16 "}));
    EXPECT_EQ(p.count("Reading device 5"), 1);  // the first request has no line, the repeat has
    EXPECT_TRUE(p.serialClosed());
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM1 is closed");
    EXPECT_EQ(p.form().Butt_find_primary.caption(), "Find");
    EXPECT_FALSE(p.form().ProgressBar1.visible());
}

// The limits are put in order and written back to the address fields as the scan starts, before a
// request is answered.
TEST(PrimaryScan, AReversedRangeIsSwappedAndEveryMeterFoundOnce) {
    BusProgram p;
    p.meter(12, "11111111");
    p.meter(15, "22222222");
    p.startLoggedIn();
    p.scan(20, 10);
    EXPECT_EQ(p.form().UD_address_min.position(), 10);
    EXPECT_EQ(p.form().UD_address_max.position(), 20);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111", "22222222"}));
    // 11 addresses, 9 silent ones asked twice.
    EXPECT_EQ(p.bus().received().size(), 2u + 9u * 2u);
}

// An acknowledgement alone is not enough. Meter 3 answers SND_NKE but not the data request, so the
// retry starts over with SND_NKE, giving two pairs of frames. Meter 4 needs one pair.
TEST(PrimaryScan, SndNkeModeRepeatsWithSndNkeAndReadsAfterTheAcknowledgement) {
    BusProgram p("Retry=1\r\n");
    p.bus().addMeter({.primary = 3, .id = "33333333"});  // acknowledges, never sends data
    p.meter(4, "44444444");
    p.startLoggedIn();
    p.form().Check_nke.setChecked(true);
    p.scan(3, 4);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 40 03 43 16 ", "10 7B 03 7E 16 ", "10 40 03 43 16 ",
                                                  "10 7B 03 7E 16 ", "10 40 04 44 16 ", "10 7B 04 7F 16 "}));
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"44444444"}));
}

// The first tick comes at 500 ms and a 5-byte request takes about 23 ms at 2400 baud, so at 600 ms
// the second request is on the bus and address 3 has not been asked. The rows are compared again
// at the end, as one reply must not be stored twice.
TEST(PrimaryScan, AnAnsweringMeterGetsOneRowAndTheNextAddressIsAskedInTheSameTick) {
    BusProgram p;
    p.meter(1, "11111111");
    p.startLoggedIn();
    p.scan(1, 3);
    p.world.runFor(600);  // the first tick, and the next request's transfer time
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 7B 01 7C 16 ", "10 7B 02 7D 16 "}));
    EXPECT_EQ(p.lastLog(), "Reading device 2");
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111"}));
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111"}));
}

// The byte E5 counts as an answer, so address 3 is not asked again as a silent one would be. It
// carries no meter data and so gives no row.
TEST(PrimaryScan, ALoneAcknowledgementWithoutSndNkeMovesOnAndAddsNoRow) {
    BusProgram p;
    p.bus().addMeter({.primary = 3, .id = "33333333", .reply = {0xE5}});
    p.meter(4, "44444444");
    p.startLoggedIn();
    p.scan(3, 4);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 7B 03 7E 16 ", "10 7B 04 7F 16 "}));
    EXPECT_EQ(p.count("0xE5 (Acknowledge) 1"), 1);
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"44444444"}));
}

TEST(PrimaryScan, TheClearQuestionAndTheFinalCaptionFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* text;
        const char* caption;
        const char* button;
    };
    for (const Case& c : {Case{"1", "Do you want to clear the table?", "Clear confirmation", "Find"},
                          Case{"2", "Vuoi cancellare la tabella?", "Conferma cancellazione", "Cerca"}}) {
        BusProgram p(std::string("Retry=0\r\nLanguage=") + c.language + "\r\n");
        p.meter(1, "11111111");
        p.startLoggedIn();
        p.scan(1, 1);
        ASSERT_TRUE(p.runToEnd());
        // The question comes up for the first scan too, when the table is still empty.
        ASSERT_EQ(p.world.dialogs().shown().size(), 1u) << c.language;
        const auto& box = p.world.dialogs().last();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.icon, platform::Icon::Warning);
        EXPECT_EQ(box.buttons, platform::Buttons::YesNoCancel);
        EXPECT_EQ(p.form().Butt_find_primary.caption(), c.button);
        // No keeps the rows found before; the scan appends what it finds.
        p.world.dialogs().answer(platform::Answer::No);
        p.form().Butt_find_primary.userClick();
        ASSERT_TRUE(p.runToEnd());
        // The scan does not merge by id: with the old rows kept, finding the same meter again
        // gives it a second row.
        EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111", "11111111"})) << c.language;
    }
}

// The wait of at least 1400 ms passes inside scan() itself, before the first request to address 5.
// The checksum of the opening frame is 40 + FF = 13F, cut to 3F.
TEST(PrimaryScan, GlobalInitSendsSndNkeToFfAndWaitsBeforeTheFirstRequest) {
    BusProgram p("Retry=0\r\nGlobalInit=1\r\n");
    p.meter(5, "55555555");
    p.startLoggedIn();
    const auto start = p.world.now();
    p.scan(5, 5);
    EXPECT_GE(p.world.now() - start, 1400);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 40 FF 3F 16 ", "10 7B 05 80 16 "}));
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"55555555"}));
}

// The text changes halfway through the first 500 ms period and reaches the timer without stopping
// it. With Retry=0 the four addresses take four ticks: at least 500 ms for the first and 1000 ms
// for each of the other three, 3500 in total.
TEST(PrimaryScan, ATimeoutTypedDuringTheScanSetsTheRunningTimersInterval) {
    BusProgram p("Retry=0\r\n");
    p.startLoggedIn();
    const auto start = p.world.now();
    p.scan(0, 3);
    p.world.runFor(250);
    p.form().Edit_timeout.setText("1000");
    EXPECT_EQ(p.form().Timer_respond.interval(), 1000);
    EXPECT_TRUE(p.form().Timer_respond.enabled());
    ASSERT_TRUE(p.runToEnd());
    // Four silent addresses; at most the first tick came at the old interval.
    EXPECT_GE(p.world.now() - start, 500 + 3 * 1000);
    EXPECT_EQ(p.bus().received().size(), 4u);
}

TEST(PrimaryScan, StopKeepsTheRowsAndCancelStartsNothing) {
    BusProgram p;
    p.meter(1, "11111111");
    p.startLoggedIn();
    p.scan(0, 250);
    // Silent address 0 uses two 500 ms periods and address 1 answers in the third, so by now the
    // row exists while most of the range is still to be scanned.
    p.world.runFor(3000);
    p.form().Butt_find_primary.userClick();
    EXPECT_FALSE(p.busy());
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111"}));
    EXPECT_TRUE(p.serialClosed());

    // The link is already open when the question appears, so Cancel has to close it again.
    p.world.dialogs().answer(platform::Answer::Cancel);
    p.form().Butt_find_primary.userClick();
    EXPECT_FALSE(p.busy());
    EXPECT_TRUE(p.serialClosed());
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111"}));
}

// The port is opened before the clear question is asked, so a port that cannot be opened ends the
// scan before the user could agree to lose the table.
TEST(PrimaryScan, AMissingPortAsksNothingAndKeepsTheTable) {
    BusProgram p;
    p.meter(1, "11111111");
    p.startLoggedIn();
    p.scan(1, 1);
    ASSERT_TRUE(p.runToEnd());
    p.world.holdPort("COM1");
    p.world.dialogs().clear();
    p.form().Butt_find_primary.userClick();
    EXPECT_TRUE(p.world.dialogs().shown().empty());
    EXPECT_EQ(p.tableIds(), (std::vector<std::string>{"11111111"}));
}

TEST(PrimaryScan, ASecondOperationCannotStartWhileOneRuns) {
    BusProgram p;
    p.startLoggedIn();
    p.scan(0, 10);
    auto& f = p.form();
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &f.Butt_find_id, &f.Butt_find_all, &f.Butt_readonce, &f.Readselected1, &f.Butt_command_send,
             &f.Butt_load_data, &f.Butt_set_address})
        EXPECT_FALSE(c->usable()) << c->name();
    EXPECT_TRUE(f.Butt_find_primary.usable());
    const auto before = p.bus().received().size();
    f.Edit_command.setText("10 40 FE 3E 16");
    p.main().customCommand().send("10 40 FE 3E 16");  // a programmatic start is refused too
    p.main().secondarySearch().findAll();
    EXPECT_EQ(p.bus().received().size(), before);
    ASSERT_TRUE(p.runToEnd());
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&f.Butt_find_id, &f.Butt_readonce, &f.Butt_command_send})
        EXPECT_TRUE(c->usable()) << c->name();
}

// A multi-telegram read goes on while the replies announce more. It ends at a telegram that
// announces none, at a repeat of the telegram before, or at the limit of 16. The requests are
// identical throughout, so progress is judged by the replies.
TEST(PrimaryScan, MultiTelegramReadStopsAtARepeatedOrEndlessTelegram) {
    BusProgram p("Retry=1\r\nMultitelegram=1\r\n");
    // Three telegrams with one C field: the first two announce more.
    p.bus().addMeter(
        {.primary = 7,
         .id = "77777777",
         .replies = {scenario::waterReply(7, "77777777", 1, true),
                     scenario::waterReply(7, "77777777", 2, true), scenario::waterReply(7, "77777777", 3)}});
    // A meter that always announces more with the same telegram.
    p.bus().addMeter({.primary = 8, .id = "88888888", .reply = scenario::waterReply(8, "88888888", 1, true)});
    p.startLoggedIn();
    p.scan(7, 8);
    ASSERT_TRUE(p.runToEnd());
    ASSERT_EQ(p.tableIds().size(), 2u);

    // The scan took the first telegram; the read starts again from it.
    p.bus().meterAt(7)->setReplies({scenario::waterReply(7, "77777777", 1, true),
                                    scenario::waterReply(7, "77777777", 2, true),
                                    scenario::waterReply(7, "77777777", 3)});
    p.bus().clearReceived();
    p.markRow(1);
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (std::vector<std::string>{"10 7B 07 82 16 ", "10 7B 07 82 16 ", "10 7B 07 82 16 "}));
    EXPECT_TRUE(p.serialClosed());

    // Marks outlast a read, so without this meter 7 would be read along with meter 8.
    p.main().state().clearMarks();
    p.bus().clearReceived();
    p.markRow(2);
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd(60'000));
    // One request brings the first telegram and one the repeat that ends the read; Retry=1 adds
    // none.
    EXPECT_EQ(p.bus().received().size(), 2u);
    EXPECT_EQ(p.count("Multi-telegram read stopped: the meter sent the same telegram again"), 1);

    // Always more, each telegram new: the read gives up after 16.
    std::vector<common::Bytes> endless;
    // Twenty different telegrams exceed the limit of 16, so the read has to stop by count. Row 2
    // is still marked for the click below.
    for (int i = 0; i < 20; ++i)
        endless.push_back(scenario::waterReply(8, "88888888", static_cast<std::uint8_t>(i), true));
    p.bus().meterAt(8)->setReplies(endless);
    p.bus().clearReceived();
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd(60'000));
    EXPECT_EQ(p.bus().received().size(), 16u);
    EXPECT_EQ(p.count("Multi-telegram read stopped after 16 telegrams"), 1);
    EXPECT_TRUE(p.serialClosed());
}

// rereadPending is set by hand, as if a re-read were under way. A read that gets no answer must
// clear it and close the link, or the flag would outlast the operation it belongs to.
TEST(PrimaryScan, ASingleReadWithoutAnswerClosesTheLinkAndEndsTheReRead) {
    BusProgram p;
    p.meter(9, "99999999");
    p.startLoggedIn();
    p.scan(9, 9);
    ASSERT_TRUE(p.runToEnd());
    p.bus().meterAt(9)->setOnline(false);
    p.markRow(1);
    p.main().operationState().rereadPending = true;
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.lastLog(), "No response from address 9");
    EXPECT_FALSE(p.main().operationState().rereadPending);
    EXPECT_TRUE(p.serialClosed());
}

}  // namespace

namespace {

// A stale arrival flag would hand the next operation an empty reply as if the gateway had answered.
TEST(PrimaryScan, EmptyingTheGatewayBufferClearsItsArrivalFlag) {
    BusProgram p;
    p.startLoggedIn();
    auto& link = p.main().link();
    p.settings().Check_ethernet.setChecked(true);
    link.state().gatewayArrived = true;
    link.state().gatewayBuffer = {0xE5};
    link.openLink();
    EXPECT_FALSE(link.state().gatewayArrived);
    // Set again because openLink has just cleared it; closeLink has to do so by itself.
    link.state().gatewayArrived = true;
    link.closeLink();
    EXPECT_FALSE(link.state().gatewayArrived);
    // An engaged optional without bytes is the ordinary empty tick; a stale reply would show up as
    // the byte E5.
    EXPECT_EQ(link.takeReceived(), std::optional<common::Bytes>(common::Bytes{}));  // no stale reply
}

}  // namespace
