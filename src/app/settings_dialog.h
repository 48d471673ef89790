#pragma once
// The settings dialog: loads the communication settings from the settings file, keeps the
// link choices and the automatic gateway actions exclusive, and writes them on Apply.
#include <functional>
#include <string>
#include <vector>

#include "app/settings_rows.h"
#include "forms/settings_form.h"
#include "platform/platform.h"

namespace links {
class LinkManager;
}

namespace app {

// A device of the port list: its path, then what the system says about it.
inline constexpr const char* kPortDescriptionSeparator = " \u2014 ";
std::string serialDeviceLabel(const platform::SerialDeviceInfo& device);

// The settings dialog, TSettings.
class SettingsDialog {
public:
    SettingsDialog(platform::Platform& platform, std::string settingsPath);

    forms::SettingsForm& form() { return form_; }

    void FormCreate();
    void FormActivate();
    void BitBtn1Click();  // Apply
    void BitBtn2Click();  // Cancel

    // Sets every control from the settings file, in loading order, interlocks included.
    void loadFromFile();
    void applyLanguage(bool italian);
    // Fills the port list from the system's serial devices and the COM names.
    void listSerialPorts();

    // Filled in by the application.
    std::function<bool()> italianTicked;
    links::LinkManager* link = nullptr;
    // Runs after Apply has written the settings (the readings history takes its retention).
    std::function<void()> applied;

    static constexpr const char* kDefaultRemoteIp = settings_rows::kDefaultRemoteIp;

private:
    void linkBoxClicked(bool xport, bool lumo, bool ethernet);
    void autoActionClicked(forms::SettingsForm& f, ui::CheckBox& ticked);

    platform::Platform& platform_;
    std::string settingsPath_;
    forms::SettingsForm form_;
    std::vector<std::string> comNames_;
};

}  // namespace app
