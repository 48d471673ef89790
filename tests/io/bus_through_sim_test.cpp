// The bus operations on the Qt platform, end to end: a primary scan and a secondary search of
// tovikset-sim over a real pseudo-terminal find its meters (the search on its worker thread).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "gui/platform_qt.h"
#include "gui/qt_test_app.h"
#include "io/io_wait.h"
#include "io/program_through_sim.h"
#include "io/scripted_qt_platform.h"
#include "sim/sim_process.h"

namespace {

using testing_io::ScriptedQtPlatform;

class BusThroughSim : public testing_io::ProgramThroughSim {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(simtest::kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
        makeFolder("tovikset-bus-test-");
        linkPath = (dir / "tty").string();
        // 19200 Bd keeps a search of the whole colliding demo network short in real time.
        sim = std::make_unique<simtest::SimProcess>(
            std::vector<std::string>{"--link", linkPath, "--quiet", "--baud", "19200"});
        ASSERT_FALSE(sim->firstLine().empty());
        startProgram();
        auto& s = settings->form();
        s.Combo_com_name.setText(linkPath);
        s.Combo_com_speed.setText("19200");
        s.Combo_com_parity.setText("Even");
        s.UD_retry_read.setPosition(1);
        s.Check_fastReply.setChecked(true);
    }
    bool waitIdle(int limitMs) {
        return testing_io::waitFor([&] { return !main->busGate().busy(); }, limitMs);
    }

    std::string linkPath;
};

TEST_F(BusThroughSim, PrimaryScanAndSecondarySearchFindTheSameMeters) {
    auto& f = main->form();
    f.UD_address_min.setPosition(0);
    f.UD_address_max.setPosition(20);
    platform->scripted.answer(platform::Answer::Yes);
    f.Butt_find_primary.userClick();
    ASSERT_TRUE(waitIdle(60'000));
    const auto scanned = ids();
    EXPECT_GE(scanned.size(), 4u);
    EXPECT_FALSE(main->link().state().serialOpen);

    platform->scripted.answer(platform::Answer::Yes);
    f.Butt_find_all.userClick();
    ASSERT_TRUE(main->secondarySearch().searchRunning());
    ASSERT_TRUE(waitIdle(240'000));
    EXPECT_EQ(f.Memo_current.lines().back(), "Secondary search thread terminated normally.");
    const auto searched = ids();
    for (const auto& id : scanned) EXPECT_TRUE(std::count(searched.begin(), searched.end(), id)) << id;
    EXPECT_FALSE(main->link().state().serialOpen);
}

}  // namespace
