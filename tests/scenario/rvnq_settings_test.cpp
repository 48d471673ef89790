// The RVN-Q page's settings commands, sent to the simulated receiver and answered in the log.
#include <gtest/gtest.h>

#include <functional>

#include "rvnq_fixture.h"

namespace {

using scenario::RvnqProgram;

// The cases run in order on one program, so each control keeps what earlier cases chose. Every
// exchange must open the port, send one command, log three lines and close the port again.
TEST(RvnqSettings, EachButtonSendsItsCommandAndTheAnswerIsShownAsText) {
    RvnqProgram p;
    // Each part of the date and time below ten has one digit, so the expected commands prove the
    // zero padding: 5 March 2026 becomes 05/03/26 and 9:04:07 becomes 09:04:07.
    p.world.clock().set({.year = 2026, .month = 3, .day = 5, .hour = 9, .minute = 4, .second = 7});
    p.startOnPage();
    auto& f = p.form();
    EXPECT_TRUE(f.Check_ascii.checked()) << "showing the page switches the answers to text";
    EXPECT_FALSE(f.Check_hex.checked());

    struct Case {
        // Prepares the control the button reads; empty for date and time, which come from the
        // clock set above.
        std::function<void()> choose;
        ui::Button* button;
        const char* command;
        const char* line;
    };
    const Case cases[] = {
        {[] {}, &f.BitBtn34, "set date=05/03/26", "Setting date of RVN-Q..."},
        {[] {}, &f.BitBtn35, "set time=09:04:07", "Setting time of RVN-Q..."},
        {[&] { f.UD_wreadout.setPosition(15); }, &f.Button5, "set pito=15", "Setting readout intervals of RVN-Q..."},
        {[&] { f.Combo_wmode.setText("S2"); }, &f.Button2, "set wmod=0", "Setting wireless working mode of RVN-Q..."},
        {[&] { f.Combo_wmode.setText("T2+C"); }, &f.Button2, "set wmod=11",
         "Setting wireless working mode of RVN-Q..."},
        {[&] { f.Combo_wtype.setText("Repeater"); }, &f.Button3, "set nrol=2", "Setting wireless role of RVN-Q..."},
        {[&] { f.Combo_wwrk.setText("Install"); }, &f.Button4, "set wwrk=1", "Setting mode of work of RVN-Q..."},
        {[&] {
             f.Combo_rvnOnOff.setText("Transparent");
             f.Check_rssi.setChecked(true);
         },
         &f.BitBtn33, "set trns=1", "Setting Transparent of RVN-Q..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        c.choose();
        // Taken before the click, so that the line about opening the port counts as part of this
        // exchange.
        const auto from = p.log().size();
        c.button->userClick();
        EXPECT_TRUE(p.busy());
        ASSERT_TRUE(p.runToEnd());
        EXPECT_EQ(p.commands().back(), c.command);
        // The doubled backslash is meant: the log shows the answer's line feed as the four
        // characters \x0A, not as a line break.
        EXPECT_EQ(p.logSince(from), (std::vector<std::string>{"COM1 - 9600,8,None", c.line, "Done!\\x0A"}));
        EXPECT_TRUE(p.serialClosed());
    }
    // Asks the simulated receiver itself, so the last case is known to have been applied and not
    // only sent.
    EXPECT_EQ(p.rvnq->setting("trns"), "1");

    const auto from = p.log().size();
    f.BitBtn36.userClick();  // "Info"
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.commands().back(), "get serv") << "exactly these 8 characters";
    const auto lines = p.logSince(from);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "") << "the log line of Info is empty";
    EXPECT_NE(lines[2].find("RVN-Q simulator"), std::string::npos);
}

TEST(RvnqSettings, EntriesWithoutACodeSendNothingAndAnUnknownModeSaysSo) {
    RvnqProgram p;
    p.startOnPage();
    auto& f = p.form();
    // One mark serves both halves: four clicks must add nothing after it, then T3 exactly one
    // line.
    const auto before = p.log().size();
    f.Combo_wtype.setText("Boss");
    f.Button3.userClick();
    f.Combo_wwrk.setText("Turbo");
    f.Button4.userClick();
    f.Combo_rvnOnOff.setText("Relay");
    f.BitBtn33.userClick();
    f.Edit_wreadout.setText("");
    f.Button5.userClick();
    EXPECT_EQ(p.log().size(), before) << "no code, no line";
    EXPECT_FALSE(p.busy());

    f.Combo_wmode.setText("T3");
    f.Button2.userClick();
    EXPECT_EQ(p.logSince(before),
              (std::vector<std::string>{"Unknown WM-bus mode, nothing sent: choose T1, T2, S1, S2, R, T1+C or T2+C"}));
    EXPECT_FALSE(p.busy());
    // Virtual time passes first, so that a command sent with a delay would show up here too.
    p.world.runFor(2'000);
    EXPECT_TRUE(p.commands().empty());
    EXPECT_TRUE(p.serialClosed());
}

TEST(RvnqSettings, ASecondCommandWaitsWhileOneIsAnswered) {
    RvnqProgram p;
    p.startOnPage();
    p.form().BitBtn34.userClick();
    p.form().BitBtn35.userClick();  // greyed out while the date's answer is awaited
    ASSERT_TRUE(p.runToEnd());
    // The second click is dropped, not queued: even after the run has ended only the date was
    // sent.
    EXPECT_EQ(p.commands().size(), 1u);
    EXPECT_EQ(p.commands().front().substr(0, 9), "set date=");
}

}  // namespace
