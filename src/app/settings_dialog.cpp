/*
 * Connects the settings form to the settings file: the constructor wires the controls' events,
 * loading fills the controls from the rows of kSettingsDialogRows, and Apply writes the same rows
 * back. Creation and each activation read the file again, so edits that were never applied are
 * replaced the next time the dialog is activated. Between loading and Apply the state lives in the
 * controls alone. Click handlers keep the link boxes, the MSB/LSB pair and the automatic actions
 * consistent by unticking one another.
 */
#include "app/settings_dialog.h"

#include "app/ini_file.h"
#include "app/languages.h"
#include "app/settings_rows.h"
#include "link/link_manager.h"

namespace app {

namespace {

// Key filters: digits and the editing keys, optionally the full stop.
ui::KeyPressHandler digitsOnly(bool allowDot, bool allowSeparators = false) {
    // The flags are captured by value because the handler is kept by the control and runs long
    // after this call has returned. Setting the key to 0 drops it.
    return [allowDot, allowSeparators](char& key) {
        bool ok = (key >= '0' && key <= '9') || key == ui::kBackspace || key == ui::kLineFeed ||
                  key == ui::kReturn || (allowDot && key == '.') ||
                  (allowSeparators && (key == ',' || key == ';' || key == ' '));
        if (!ok) key = 0;
    };
}

}  // namespace

SettingsDialog::SettingsDialog(platform::Platform& platform, std::string settingsPath)
    : platform_(platform), settingsPath_(std::move(settingsPath)) {
    auto& f = form_;
    f.onCreate = [this] { FormCreate(); };
    f.onActivate = [this] { FormActivate(); };
    f.BitBtn1.onClick = [this] { BitBtn1Click(); };
    f.BitBtn2.onClick = [this] { BitBtn2Click(); };

    // Listing the ports takes a while: it is done when the list can be seen, not at start-up.
    comNames_ = f.Combo_com_name.items;
    // comNames_ has to be taken from the form's own items before either event can run, because
    // listSerialPorts replaces those items.
    f.onShow = [this] { listSerialPorts(); };
    f.Combo_com_name.onDropDown = [this] { listSerialPorts(); };
    // A device chosen from the list is kept by its path alone.
    f.Combo_com_name.onChange = [&f] {
        const std::string& text = f.Combo_com_name.text();
        // "/dev/ttyUSB0 — Adapter, SN 12" becomes "/dev/ttyUSB0". The shortened text has no
        // separator, so a further change event would do nothing.
        auto cut = text.find(kPortDescriptionSeparator);
        if (cut != std::string::npos) f.Combo_com_name.setText(text.substr(0, cut));
    };
    // COM names are at most 6 characters; a device path may be longer.
    f.Combo_com_name.onKeyPress = [&f](char& key) {
        const std::string& text = f.Combo_com_name.text();
        bool printable = static_cast<unsigned char>(key) >= 0x20;
        // "COM12" still takes a sixth character and "COM123" refuses a seventh. Control keys such
        // as backspace pass at any length. The size test comes first, so front() is not called on
        // an empty text.
        if (printable && text.size() >= 6 && text.front() != '/') key = 0;
    };

    f.Check_xport.onClick = [this] { linkBoxClicked(true, false, false); };
    f.Check_lumo_server.onClick = [this] { linkBoxClicked(false, true, false); };
    f.Check_ethernet.onClick = [this] { linkBoxClicked(false, false, true); };

    // Each box sets the other to its own opposite, so one of the two search orders is in force
    // after a click. A handler run by that change would only set the first box to the value it
    // already has.
    f.Check_MSB.onClick = [&f] { f.Check_LSB.setChecked(!f.Check_MSB.checked()); };
    f.Check_LSB.onClick = [&f] { f.Check_MSB.setChecked(!f.Check_LSB.checked()); };

    for (ui::CheckBox* box : {&f.Check_autombus, &f.Check_autoSecondary, &f.Check_keepAlive, &f.Check_autodsv})
        box->onClick = [this, &f, box] { autoActionClicked(f, *box); };

    f.Edit_nodra_port.onKeyPress = digitsOnly(false);
    f.Edit_tcp_port.onKeyPress = digitsOnly(false);
    f.Edit_nodra_ip.onKeyPress = digitsOnly(true);
    f.Edit_net_number.onKeyPress = digitsOnly(true);
    f.Edit_listen_address.onKeyPress = digitsOnly(true);
    f.Edit_accepted_networks.onKeyPress = digitsOnly(true, true);
    f.Edit_keep_days.onKeyPress = digitsOnly(false);
    f.Edit_keep_days.maxLength = 4;
}

// Path "/dev/ttyUSB0", description "Adapter" and serial number "12" give "/dev/ttyUSB0 — Adapter,
// SN 12"; with no description the part after the separator is "SN 12", and with neither the path
// stands alone. The Combo_com_name change handler cuts at the same separator to get the path back.
std::string serialDeviceLabel(const platform::SerialDeviceInfo& device) {
    std::string label = device.path;
    std::string about = device.description;
    if (!device.serialNumber.empty()) about += (about.empty() ? "SN " : ", SN ") + device.serialNumber;
    if (!about.empty()) label += kPortDescriptionSeparator + about;
    return label;
}

void SettingsDialog::listSerialPorts() {
    // The system's devices come first (what a user plugs in), then the COM names.
    std::vector<std::string> items;
    for (const auto& device : platform_.serialDevices()) items.push_back(serialDeviceLabel(device));
    // The COM names come from the saved copy, not from the current items, so repeated calls do not
    // pile up devices.
    items.insert(items.end(), comNames_.begin(), comNames_.end());
    if (items != form_.Combo_com_name.items) form_.Combo_com_name.setItems(std::move(items));
}

void SettingsDialog::linkBoxClicked(bool xport, bool lumo, bool ethernet) {
    auto& f = form_;
    ui::CheckBox& box = xport ? f.Check_xport : lumo ? f.Check_lumo_server : f.Check_ethernet;
    if (box.checked()) {
        if (!xport) f.Check_xport.setChecked(false);
        if (!lumo) f.Check_lumo_server.setChecked(false);
        if (!ethernet) f.Check_ethernet.setChecked(false);
        // The groups are set after the other boxes are unticked because an unticked box's handler
        // changes them too: ticking Check_lumo_server while Check_xport is ticked may first
        // disable GroupBox4, which this line enables again.
        f.GroupBox4.setEnabled(!ethernet);
        f.GroupBox3.setEnabled(ethernet);
    } else if (ethernet) {
        f.GroupBox3.setEnabled(false);
        f.GroupBox4.setEnabled(f.Check_xport.checked() || f.Check_lumo_server.checked());
    } else {
        f.GroupBox4.setEnabled(false);
        f.GroupBox3.setEnabled(f.Check_ethernet.checked());
    }
}

void SettingsDialog::autoActionClicked(forms::SettingsForm& f, ui::CheckBox& ticked) {
    // Unticking needs no action, since having no automatic action is allowed; it also stops the
    // untickings below from setting off more of them.
    if (!ticked.checked()) return;
    if (&ticked == &f.Check_autodsv) {
        f.Check_autombus.setChecked(false);
        return;
    }
    for (ui::CheckBox* other : {&f.Check_autodsv, &f.Check_autombus, &f.Check_autoSecondary, &f.Check_keepAlive})
        if (other != &ticked) other->setChecked(false);
}

void SettingsDialog::loadFromFile() { loadSettings(IniFile(settingsPath_), kSettingsDialogRows, {form_}); }

void SettingsDialog::applyLanguage(bool italian) {
    for (const auto& row : kSettingsCaptions) {
        std::string_view t = italian ? row.italian : row.english;
        if (row.control == form_.name())
            form_.setCaption(std::string(t));
        else if (ui::Control* c = form_.find(row.control))
            c->setCaption(std::string(t));
    }
}

void SettingsDialog::FormCreate() {
    loadFromFile();
    form_.PageControl1.setActivePage(&form_.TabSheet1);
}

void SettingsDialog::FormActivate() {
    loadFromFile();
    // Without an italianTicked callback the captions are English.
    applyLanguage(italianTicked && italianTicked());
}

void SettingsDialog::BitBtn1Click() {
    auto& f = form_;
    try {
        IniFile ini(settingsPath_);
        saveSettings(ini, kSettingsDialogRows, {form_});
        ini.save();
    } catch (const std::exception&) {
        // A failed save gives a warning and nothing more: the steps below still run and the dialog
        // closes.
        warnNotSaved(platform_.dialogs(), f.name());
    }
    // The gateway listener may have a new port: drop it, the main window's activation reopens it.
    if (f.Check_ethernet.checked() && link) link->closeListenerForApply();
    if (applied) applied();
    f.close();
}

void SettingsDialog::BitBtn2Click() { form_.close(); }

}  // namespace app
