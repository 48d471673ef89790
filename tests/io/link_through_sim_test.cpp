// The serial link on the Qt platform, end to end: a telegram goes through a real pseudo-terminal
// to the simulated network and its reply comes back through takeReceived.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/link_adapter.h"
#include "forms/main_form.h"
#include "operations/operation_state.h"
#include "forms/settings_form.h"
#include "gui/platform_qt.h"
#include "gui/qt_test_app.h"
#include "io/io_wait.h"
#include "link/link_manager.h"
#include "mbus/frames.h"
#include "sim/sim_process.h"

namespace {

using common::Bytes;

class LinkThroughSim : public ::testing::Test, public testing_qt::WithApp {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(simtest::kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
        dir = std::filesystem::temp_directory_path() / ("tovikset-link-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        linkPath = (dir / "tty").string();
        sim = std::make_unique<simtest::SimProcess>(linkPath);
        ASSERT_FALSE(sim->firstLine().empty());
        settings.Combo_com_name.setText(linkPath);
        settings.Combo_com_speed.setText("2400");
        settings.Combo_com_parity.setText("Even");
    }
    void TearDown() override {
        link.reset();
        sim.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Takes what arrives until it is a whole long frame or the short real limit passes.
    Bytes takeReply() {
        Bytes got;
        testing_io::waitFor([&] {
            auto part = link->takeReceived();
            if (part) got.insert(got.end(), part->begin(), part->end());
            return got.size() >= 4 && got[0] == 0x68 && got.size() >= got[1] + 6u;
        });
        return got;
    }

    std::filesystem::path dir;
    std::string linkPath;
    std::unique_ptr<simtest::SimProcess> sim;
    gui::QtPlatform platform;
    forms::MainForm main{platform.scheduler()};
    forms::SettingsForm settings;
    ops::OperationState state;
    common::LineLog log;
    app::UiThread ui{platform.scheduler()};
    std::unique_ptr<links::LinkManager> link = std::make_unique<links::LinkManager>(
        platform, log, [this] { return app::linkSettingsFrom(settings, false); },
        app::linkHooksFor(main, settings, state, ui));
};

TEST_F(LinkThroughSim, RequestReachesTheMeterAndItsReplyPassesTheFrameCheck) {
    ASSERT_TRUE(link->openLink());
    EXPECT_EQ(log.lines.back(), linkPath + " - 2400,8,Even");
    link->sendRequest(1);
    Bytes reply = takeReply();
    common::LineLog check;
    EXPECT_TRUE(mbus::checkLongFrame(reply, check));
    EXPECT_TRUE(check.lines.empty());

    // A damaged copy of the same reply is refused with the check's own line.
    reply[reply.size() - 2] ^= 0x01;
    EXPECT_FALSE(mbus::checkLongFrame(reply, check));
    EXPECT_EQ(check.lines, (std::vector<std::string>{"Wrong CRC"}));

    link->sendTelegram(mbus::sndNke(1));
    EXPECT_EQ(log.lines.back(), "Sent: 10 40 01 41 16 ");
    Bytes ack;
    testing_io::waitFor([&] {
        auto part = link->takeReceived();
        if (part) ack.insert(ack.end(), part->begin(), part->end());
        return !ack.empty();
    });
    EXPECT_EQ(ack, Bytes{0xE5});
    link->closeLink();
    EXPECT_FALSE(link->state().serialOpen);
    EXPECT_EQ(main.StatusBar1.panelText(0), linkPath + " is closed");
}

// A worker sends while the main thread's timer ticks take what arrived: the Qt port runs the
// worker's calls on the main thread, so nothing may hold a lock the ticks need meanwhile.
TEST_F(LinkThroughSim, AWorkerSendsWhileTimerTicksReceive) {
    ASSERT_TRUE(link->openLink());
    link->sendRequest(1);
    const std::size_t replySize = takeReply().size();
    ASSERT_GT(replySize, 0u);

    Bytes got;
    auto timer = platform.scheduler().startTimer(5, [&] {
        auto part = link->takeReceived();
        if (part) got.insert(got.end(), part->begin(), part->end());
    });
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            link->sendRequest(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        done = true;
    });
    EXPECT_TRUE(testing_io::waitFor([&] { return done && got.size() >= 3 * replySize; }));
    worker.join();
    platform.scheduler().stopTimer(timer);
    EXPECT_EQ(got.size(), 3 * replySize);
    link->closeLink();
}

TEST_F(LinkThroughSim, APortHeldByAnotherProgramIsInUse) {
    gui::QtPlatform other;
    auto holder = other.createSerialPort();
    holder->setPortName(linkPath);
    holder->open();
    EXPECT_FALSE(link->openLink());
    EXPECT_EQ(log.lines.back(), "The selected serial port (" + linkPath + ") is in use by another program!");
    holder->close();
    EXPECT_TRUE(link->openLink());
}

}  // namespace
