/*
 * Supplies what operations get without a window: fixed dialog replies, Qt serial ports and
 * sockets, or a simulated bus with demo meters.
 */
#include "tools/cli/cli_platform.h"

#include "gui/platform_qt_serial.h"
#include "gui/platform_qt_tcp.h"
#include "sim/devices/demo_network.h"

namespace cli {

platform::Answer Answers::messageBox(const platform::MessageBox& box) {
    // Yes-or-no questions return before the callback is reached, so their text is not reported.
    switch (box.buttons) {
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel:
            return platform::Answer::Yes;
        case platform::Buttons::Ok:
        case platform::Buttons::OkCancel:
            break;
    }
    // Without a callback the text is dropped; caption "Link" with text "closed" gives "Link:
    // closed".
    if (message) message(box.caption.empty() ? box.text : box.caption + ": " + box.text);
    return platform::Answer::Ok;
}

QtCliPlatform::QtCliPlatform() : environment_("", "tovikset") {}

std::unique_ptr<platform::SerialPort> QtCliPlatform::createSerialPort() {
    return std::make_unique<gui::QtSerialPort>();
}

std::unique_ptr<platform::TcpServer> QtCliPlatform::createTcpServer() {
    return std::make_unique<gui::QtTcpServer>();
}

std::unique_ptr<platform::TcpClient> QtCliPlatform::createTcpClient() {
    return std::make_unique<gui::QtTcpClient>();
}

sim::SimBus& SimCliPlatform::addDemoNetwork(const std::string& portName, int baud) {
    sim::SimBus& bus = world_.attachBus(portName);
    sim::addDemoMeters(bus, baud);
    return bus;
}

}  // namespace cli
