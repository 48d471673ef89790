/*
 * Stands in for the Qt platform wherever the program asks for one. Every service is forwarded to a
 * real QtPlatform except the dialogs, which come from the script. Timers, ports and sockets
 * therefore behave as in the running program, while a test queues its answers in `scripted` before
 * the click that asks the question.
 */
#pragma once
// The Qt platform with message boxes answered from a script, so no window waits for a click.
#include <memory>
#include <string>

#include "gui/platform_qt.h"
#include "sim/world/scripted_dialogs.h"

namespace testing_io {

class ScriptedQtPlatform : public platform::Platform {
public:
    // The settings folder is fixed here so that programFolder does not depend on where the test
    // binary lies.
    explicit ScriptedQtPlatform(const std::string& folder)
        : qt({.programFolder = folder, .programName = "tovikset"}) {}
    platform::Scheduler& scheduler() override { return qt.scheduler(); }
    platform::Clock& clock() override { return qt.clock(); }
    platform::Locale& locale() override { return qt.locale(); }
    platform::Dialogs& dialogs() override { return scripted; }
    platform::Printer& printer() override { return qt.printer(); }
    platform::Shell& shell() override { return qt.shell(); }
    platform::Environment& environment() override { return qt.environment(); }
    std::unique_ptr<platform::SerialPort> createSerialPort() override { return qt.createSerialPort(); }
    std::unique_ptr<platform::TcpServer> createTcpServer() override { return qt.createTcpServer(); }
    std::unique_ptr<platform::TcpClient> createTcpClient() override { return qt.createTcpClient(); }

    gui::QtPlatform qt;
    sim::ScriptedDialogs scripted;
};

}  // namespace testing_io
