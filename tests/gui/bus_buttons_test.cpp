// The Qt buttons that start a bus operation follow the one-operation rule while a scan runs on
// the simulated bus: disabled until it ends, usable again after.
#include <gtest/gtest.h>

#include <QPushButton>

#include "gui/qt_test_app.h"
#include "gui/views.h"
#include "scenario/bus_fixture.h"

namespace {

// Starts a scan on a simulated bus holding one meter and reads the enabled state of seven buttons
// at three moments: before the scan, while it is busy, and after it has run to its end. The
// widgets are looked up anew by control name at each check, and pending events are flushed before
// they are read once the bus state has changed.
class BusButtonsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    scenario::BusProgram program;
};

TEST_F(BusButtonsTest, StartersAreDisabledWhileAScanRunsAndEnabledAfter) {
    program.meter(2, "12345678");
    program.startLoggedIn();
    gui::Views views(program.app->desktop());
    gui::FormView* main = views.view(program.form().name());
    ASSERT_NE(main, nullptr);
    const char* starters[] = {"Butt_find_id",      "Butt_find_all",    "Butt_readonce", "Butt_readall",
                              "Butt_command_send", "Butt_set_address", "Butt_set_baud"};
    auto button = [&](const char* name) { return qobject_cast<QPushButton*>(main->bound(name)); };
    for (const char* name : starters) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_TRUE(button(name)->isEnabled()) << name << " before the scan";
    }

    program.scan(0, 5);
    ASSERT_TRUE(program.busy());
    testing_qt::flush();
    for (const char* name : starters)
        EXPECT_FALSE(button(name)->isEnabled()) << name << " while the scan runs";

    ASSERT_TRUE(program.runToEnd());
    testing_qt::flush();
    for (const char* name : starters) EXPECT_TRUE(button(name)->isEnabled()) << name << " after the scan";
    // The scan must also have done its work: the one meter set up at the start is the one id in
    // the table.
    EXPECT_EQ(program.tableIds(), std::vector<std::string>{"12345678"});
}

}  // namespace
