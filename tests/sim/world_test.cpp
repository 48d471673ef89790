/*
 * Checks the simulated world that stands in for the desktop platform: dialogs, clock, locale,
 * program folder, printer, shell and sockets. A test queues answers or outcomes first, then acts
 * through the platform interfaces as the program would, and finally reads what the simulation
 * recorded. Time moves only through runFor, which also delivers the socket events waiting in the
 * scheduler, so nothing here depends on real time. Both views of a service, the world's own and
 * the platform's, share one state.
 */
#include "sim/world/world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using platform::Answer;
using platform::Buttons;
using ::testing::ElementsAre;

// Only the buttons and the text vary between the tests; the other fields are fixed so that they
// can be checked in the record.
platform::MessageBox box(Buttons buttons, std::string text = "Question") {
    return {.owner = "MainWindow",
            .text = std::move(text),
            .caption = "Warning",
            .icon = platform::Icon::Warning,
            .buttons = buttons};
}

// With the queue empty, each box gets its declining answer: No for yes/no, Cancel for OK/cancel,
// and OK where there is no other button. A test that forgets to queue an answer therefore never
// confirms anything by accident.
TEST(ScriptedDialogs, QueuedAnswersInOrderThenDefaults) {
    sim::ScriptedDialogs d;
    d.answer(Answer::Yes);
    d.answer(Answer::Cancel);
    EXPECT_EQ(d.messageBox(box(Buttons::YesNo, "first")), Answer::Yes);
    EXPECT_EQ(d.messageBox(box(Buttons::YesNoCancel, "second")), Answer::Cancel);
    EXPECT_EQ(d.messageBox(box(Buttons::Ok)), Answer::Ok);
    EXPECT_EQ(d.messageBox(box(Buttons::YesNo)), Answer::No);
    EXPECT_EQ(d.messageBox(box(Buttons::OkCancel)), Answer::Cancel);
    ASSERT_EQ(d.shown().size(), 5u);
    EXPECT_EQ(d.shown()[0].text, "first");
    EXPECT_EQ(d.last().buttons, Buttons::OkCancel);
    EXPECT_EQ(d.last().owner, "MainWindow");

    // Open and save dialogs draw on one queue, in order: the save takes the path and the first
    // open takes the cancel. Print answers are kept apart, so their place among the file answers
    // doesn't matter.
    d.answerFile("/data/meters.csv");
    d.cancelFile();
    d.answerPrint(true);
    platform::FileDialog save{.owner = "MainWindow",
                              .title = "Save",
                              .folder = "/data",
                              .fileName = "log.txt",
                              .filter = "Text Files (*.txt)|*.txt",
                              .defaultExt = "txt"};
    EXPECT_EQ(d.saveFile(save), "/data/meters.csv");
    EXPECT_EQ(d.openFile(save), std::nullopt);
    EXPECT_EQ(d.openFile(save), std::nullopt);  // nothing queued: cancelled
    EXPECT_TRUE(d.printSetup());
    EXPECT_FALSE(d.printSetup());
    ASSERT_EQ(d.fileDialogs().size(), 3u);
    EXPECT_TRUE(d.fileDialogs()[0].save);
    EXPECT_EQ(d.fileDialogs()[0].dialog.fileName, "log.txt");
    EXPECT_EQ(d.pendingAnswers(), 0u);
    d.clear();
    EXPECT_TRUE(d.shown().empty());
    // Clearing also empties the record, and asking for the last box then throws instead of
    // returning a stale one.
    EXPECT_THROW(d.last(), std::logic_error);
}

TEST(FixedClock, DefaultSetAndAdvancingWithVirtualTime) {
    sim::World world;
    auto& clock = world.clock();
    const auto& locale = world.locale();
    auto text = [&] { return locale.shortDate(clock.now()) + " " + locale.longTime(clock.now()); };
    EXPECT_EQ(text(), "20.12.2026 10:30:15");
    // Days count from Monday as 1, so this Sunday is 7.
    EXPECT_EQ(clock.now().dayOfWeek, 7);
    world.runFor(5'000);
    EXPECT_EQ(text(), "20.12.2026 10:30:15") << "fixed unless advancing";
    // No day of the week is given; the clock works it out from the date. Two and a half seconds
    // from 23:59:58 cross the second, minute, day and year at once and leave 500 ms over.
    clock.set({.year = 2026, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 58});
    clock.setAdvancing(true);
    world.runFor(2'500);
    EXPECT_EQ(text(), "01.01.2027 00:00:00");
    EXPECT_EQ(clock.now().millisecond, 500);
    EXPECT_EQ(clock.now().dayOfWeek, 5);
    // Stopping keeps the time reached and does not go back to the time that was set.
    clock.setAdvancing(false);
    world.runFor(10'000);
    EXPECT_EQ(text(), "01.01.2027 00:00:00");
    EXPECT_EQ(locale.decimalSeparator(), '.');
    world.locale().setDecimalSeparator(',');
    EXPECT_EQ(world.platform().locale().decimalSeparator(), ',');
}

TEST(World, TemporaryProgramFolderIsFreshAndRemoved) {
    std::string folder;
    {
        sim::World world;
        folder = world.programFolder();
        EXPECT_EQ(folder.back(), '/');
        EXPECT_EQ(world.platform().environment().programName(), "tovikset");
        EXPECT_EQ(world.settingsPath(), folder + "tovikset.ini");
        EXPECT_FALSE(world.fileExists("tovikset.ini"));
        world.writeFile("files/users.dat", "abc");
        // Names are taken relative to the program folder, but a full path works too.
        EXPECT_EQ(world.readFile(folder + "files/users.dat"), "abc");
        EXPECT_THROW(world.readFile("missing.txt"), std::runtime_error);
        // Made while the first world still lives, so two worlds side by side can't share files.
        sim::World other;
        EXPECT_NE(other.programFolder(), folder);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(World, PrinterShellAndSocketsRecordWhatTheProgramDid) {
    sim::World world;
    auto& p = world.platform().printer();
    p.beginDoc();
    p.drawText(100, 100, "line 1");
    p.newPage();
    p.drawText(100, 100, "line 2");
    p.endDoc();
    EXPECT_EQ(p.pageHeight(), 7016);
    EXPECT_THAT(world.printer().pages(), ElementsAre(ElementsAre("line 1"), ElementsAre("line 2")));
    world.platform().shell().openDocument(world.programFolder() + "UsrManRVN.pdf", {});
    EXPECT_THAT(world.shell().opened(), ElementsAre(world.programFolder() + "UsrManRVN.pdf"));

    auto server = world.createTcpServer();
    std::vector<std::string> events;
    server->onAccept = [&](int c) { events.push_back("accept " + server->peerAddress(c)); };
    server->onRead = [&](int c, const common::Bytes& d) {
        events.push_back("read " + std::to_string(c) + " " + common::hexLine(d));
    };
    server->listen(59615, "127.0.0.1");
    // The far side of the same server: what is injected here reaches the program's callbacks, and
    // what the program sends can be read back.
    auto& far = world.tcp().lastServer();
    EXPECT_EQ(far.listenAddress(), "127.0.0.1");
    far.injectAccept("10.0.0.7");
    far.injectRead(0, {0xA1, 0x02});
    EXPECT_TRUE(events.empty()) << "events arrive through the scheduler";
    world.runFor(1);
    EXPECT_THAT(events, ElementsAre("accept 10.0.0.7", "read 0 A1 02 "));
    server->send(0, {0x01});
    server->send(0, {0x02});
    // Sends to one connection are joined, so the record shows the bytes but not how many calls
    // sent them.
    EXPECT_EQ(far.sent(0), (common::Bytes{0x01, 0x02}));
    world.tcp().occupyPort(4001);
    EXPECT_THROW(world.createTcpServer()->listen(4001), std::runtime_error);

    world.tcp().setConnectOutcome(sim::TcpRegistry::ConnectOutcome{.delayMs = 300, .error = std::nullopt});
    auto client = world.createTcpClient();
    bool connected = false;
    client->onConnect = [&] { connected = true; };
    client->connectTo("192.168.0.10", 10001);
    // The connect is still under way for 300 ms, and sending before it is made throws rather than
    // queueing the bytes.
    EXPECT_THROW(client->send({0x10}), std::runtime_error);
    world.runFor(299);
    EXPECT_FALSE(connected);
    world.runFor(1);
    EXPECT_TRUE(connected);
    client->send({0x10, 0x40});
    EXPECT_EQ(world.tcp().lastClient().sent(), (common::Bytes{0x10, 0x40}));
    EXPECT_EQ(world.tcp().lastClient().host(), "192.168.0.10");
    // A local close is reported like the real sockets report it.
    int disconnects = 0;
    client->onDisconnect = [&] { ++disconnects; };
    client->disconnect();
    // The second call finds the client already closed and must not report again.
    client->disconnect();
    EXPECT_EQ(disconnects, 1);
    std::vector<std::string> errors;
    client->onError = [&](int code, const std::string& text) {
        errors.push_back(std::to_string(code) + " " + text);
    };
    // A later outcome replaces the earlier one, and the same client can connect again after its
    // close.
    world.tcp().setConnectOutcome(
        sim::TcpRegistry::ConnectOutcome{.delayMs = 5, .error = "Network unreachable", .errorCode = 10051});
    client->connectTo("192.168.0.10", 10001);
    world.runFor(10);
    EXPECT_THAT(errors, ElementsAre("10051 Network unreachable"));
}

}  // namespace
