// The RVN-Q page on the Qt platform, end to end: tovikset-sim's receiver on a real
// pseudo-terminal relays its radio meters into the wireless table, a key is checked against a
// meter's telegram, the meters are programmed, and the receiver's service text shows them.
#include <gtest/gtest.h>

#include <filesystem>

#include "io/io_wait.h"
#include "io/program_through_sim.h"

namespace {

// Drives the receiver page by its own controls while a simulator process answers on a
// pseudo-terminal. SetUp starts the simulator first, because the program's port setting is the
// link it creates, and then opens the page. The test is one chain: acquiring fills the table, the
// rows it found are given numbers and marked, and programming them is what the receiver's info
// text is checked for. waitIdle and waitFor keep Qt's events running, without which no reply would
// be handled.
class RvnqThroughSim : public testing_io::ProgramThroughSim {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(simtest::kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
        makeFolder("tovikset-rvnq-test-");
        const std::string link = (dir / "rvnq").string();
        sim = std::make_unique<simtest::SimProcess>(std::vector<std::string>{"--quiet", "--rvnq-link", link});
        ASSERT_FALSE(sim->firstLine().empty());
        // rfind with position 0 tests for a prefix: the simulator's next line must announce the
        // receiver's link.
        ASSERT_EQ(sim->line().rfind("rvnq ", 0), 0u);
        startProgram();
        auto& s = settings->form();
        s.Combo_com_name.setText(link);
        s.Combo_com_speed.setText("9600");
        s.Combo_com_parity.setText("None");
        main->form().TabSheet5.userSelect();
    }
    bool waitIdle(int limitMs) {
        return testing_io::waitFor([&] { return !main->busGate().busy(); }, limitMs);
    }
    int rows() {
        auto& g = main->form().Grid_rvn;
        int n = 0;
        // Row 0 is skipped as the heading, and a row without an ID in column 0 does not count.
        for (int r = 1; r < g.rowCount(); ++r) n += g.cell(0, r).empty() ? 0 : 1;
        return n;
    }
};

TEST_F(RvnqThroughSim, AcquireCheckAKeyProgramAndReadTheReceiverBack) {
    auto& f = main->form();
    f.Check_wMbusExists.setChecked(true);
    f.BitBtn26.userClick();
    ASSERT_EQ(f.BitBtn26.caption(), "Stop acquire");
    ASSERT_TRUE(testing_io::waitFor([&] { return rows() == 4; }, 30'000));
    f.BitBtn26.userClick();
    // Checked without a wait: stopping must free the bus within the click itself.
    EXPECT_FALSE(main->busGate().busy());

    auto& g = f.Grid_rvn;
    int encrypted = 0;
    for (int r = 1; r <= 4; ++r) {
        g.setCell(1, r, std::to_string(r));
        main->rvnqPage().table().markRow(r);
        // The row is looked up by ID, so the test does not depend on the order in which the meters
        // were received.
        if (g.cell(0, r) == "31000003") encrypted = r;
    }
    ASSERT_GT(encrypted, 0);
    g.selectCell(3, encrypted);
    f.Edit_encryption.setText("000102030405060708090A0B0C0D0E0F");
    f.DecodeTelegram1.click();
    EXPECT_EQ(f.Memo_current.lines().back(), "Key fits meter 31000003");

    f.CheckBox1.setChecked(true);
    f.CheckBox2.setChecked(true);
    f.BitBtn29.userClick();
    // Without this check, a click that started nothing would let waitIdle succeed at once.
    ASSERT_TRUE(main->busGate().busy());
    ASSERT_TRUE(waitIdle(60'000));
    EXPECT_FALSE(f.CheckBox1.checked());

    f.BitBtn36.userClick();  // "Info"
    ASSERT_TRUE(waitIdle(10'000));
    EXPECT_NE(f.Memo_current.lines().back().find("entries 4 of 128"), std::string::npos);
    EXPECT_FALSE(main->link().state().serialOpen);
}

}  // namespace
