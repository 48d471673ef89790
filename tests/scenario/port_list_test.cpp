// The settings dialog's port list: the system's devices first, listed when the list can be seen.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/settings_dialog.h"
#include "program.h"

namespace {

// Simulates a machine whose serial devices the tests can change and whose listings they count. The
// dialog asks for the devices when it is shown and again when the list drops down, so a device
// added in between appears. Device entries come first, followed by COM1 to COM30, and choosing a
// device puts only its path in the text.
class DevicesWorld : public sim::World {
public:
    std::vector<platform::SerialDeviceInfo> devices{{"/dev/ttyUSB0", "FTDI USB serial", "A10K3"},
                                                    {"/dev/ttyACM0", "", ""}};
    int listings = 0;
    std::vector<platform::SerialDeviceInfo> serialDevices() override {
        ++listings;
        return devices;
    }
};

TEST(PortList, DevicesAreListedWhenTheDialogOpensNotAtStart) {
    DevicesWorld world;
    app::Application application(world.platform());
    EXPECT_EQ(world.listings, 0);
    auto& combo = application.settings().form().Combo_com_name;
    application.settings().form().show();
    EXPECT_EQ(world.listings, 1);
    // Two devices and 30 COM names make 32.
    ASSERT_GE(combo.items.size(), 32u);
    EXPECT_EQ(combo.items[0], "/dev/ttyUSB0 \u2014 FTDI USB serial, SN A10K3");
    EXPECT_EQ(combo.items[1], "/dev/ttyACM0");
    EXPECT_EQ(combo.items[2], "COM1");
    EXPECT_EQ(combo.items.back(), "COM30");

    // A device plugged in while the dialog is open shows when the list drops down.
    world.devices.push_back({"/dev/ttyUSB1", "", "77"});
    combo.userDropDown();
    EXPECT_EQ(world.listings, 2);
    // The new device takes index 2, ahead of COM1; with no description, only the serial number
    // follows its path.
    EXPECT_EQ(combo.items[2], "/dev/ttyUSB1 \u2014 SN 77");
    EXPECT_EQ(combo.items.back(), "COM30");
}

TEST(PortList, ChoosingADeviceKeepsItsPathInFull) {
    DevicesWorld world;
    world.devices[0].path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3-if00-port0";
    app::Application application(world.platform());
    auto& settings = application.settings();
    settings.form().show();
    auto& combo = settings.form().Combo_com_name;
    combo.userSelect(0);
    EXPECT_EQ(combo.text(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3-if00-port0");
    // Indexes 0 and 1 are the devices and 2 is COM1, so 3 is COM2.
    combo.userSelect(3);
    EXPECT_EQ(combo.text(), "COM2");
}

}  // namespace
