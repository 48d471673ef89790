#pragma once
// The program on the Qt platform with its files in a fresh folder, for the tests that run it
// against a real tovikset-sim process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "gui/qt_test_app.h"
#include "io/scripted_qt_platform.h"
#include "sim/sim_process.h"

namespace testing_io {

class ProgramThroughSim : public ::testing::Test, public testing_qt::WithApp {
protected:
    // A fresh folder for the program's files, named `prefix` and this process's number.
    void makeFolder(const std::string& prefix) {
        dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // The program's settings and main window, created, with their files in the folder.
    void startProgram() {
        const std::string folder = dir.string() + "/";
        platform = std::make_unique<ScriptedQtPlatform>(folder);
        settings = std::make_unique<app::SettingsDialog>(*platform, folder + "tovikset.ini");
        main = std::make_unique<app::MainWindow>(*platform, *settings);
        settings->FormCreate();
        main->FormCreate();
    }
    void TearDown() override {
        // A failed run against real time is hard to repeat: its event log says what the bus did.
        if (HasFailure() && main) {
            std::string log;
            for (const auto& line : main->form().Memo_current.lines()) log += line + "\n";
            ADD_FAILURE() << "event log of the failed run:\n" << log;
        }
        main.reset();
        settings.reset();
        platform.reset();
        sim.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The IDs in the meter table, sorted.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        auto& g = main->form().Grid_bmeters;
        for (int r = 1; r < g.rowCount(); ++r)
            if (!g.cell(0, r).empty()) out.push_back(g.cell(0, r));
        std::sort(out.begin(), out.end());
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<simtest::SimProcess> sim;
    std::unique_ptr<ScriptedQtPlatform> platform;
    std::unique_ptr<app::SettingsDialog> settings;
    std::unique_ptr<app::MainWindow> main;
};

}  // namespace testing_io
