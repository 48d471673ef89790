#include "app/settings_dialog.h"

#include "app/ini_file.h"
#include "app/languages.h"
#include "link/link_manager.h"

namespace app {

namespace {

// Key filters: digits and the editing keys, optionally the full stop.
ui::KeyPressHandler digitsOnly(bool allowDot, bool allowSeparators = false) {
    return [allowDot, allowSeparators](char& key) {
        bool ok = (key >= '0' && key <= '9') || key == ui::kBackspace || key == ui::kLineFeed ||
                  key == ui::kReturn || (allowDot && key == '.') ||
                  (allowSeparators && (key == ',' || key == ';' || key == ' '));
        if (!ok) key = 0;
    };
}

}  // namespace

TSettings::TSettings(platform::Platform& platform, std::string settingsPath)
    : platform_(platform), settingsPath_(std::move(settingsPath)) {
    auto& f = form_;
    f.onCreate = [this] { FormCreate(); };
    f.onActivate = [this] { FormActivate(); };
    f.BitBtn1.onClick = [this] { BitBtn1Click(); };
    f.BitBtn2.onClick = [this] { BitBtn2Click(); };

    // Listing the ports takes a while: it is done when the list can be seen, not at start-up.
    comNames_ = f.Combo_com_name.items;
    f.onShow = [this] { listSerialPorts(); };
    f.Combo_com_name.onDropDown = [this] { listSerialPorts(); };
    // A device chosen from the list is kept by its path alone.
    f.Combo_com_name.onChange = [&f] {
        const std::string& text = f.Combo_com_name.text();
        auto cut = text.find(kPortDescriptionSeparator);
        if (cut != std::string::npos) f.Combo_com_name.setText(text.substr(0, cut));
    };
    // COM names are at most 6 characters; a device path may be longer.
    f.Combo_com_name.onKeyPress = [&f](char& key) {
        const std::string& text = f.Combo_com_name.text();
        bool printable = static_cast<unsigned char>(key) >= 0x20;
        if (printable && text.size() >= 6 && text.front() != '/') key = 0;
    };

    f.Check_xport.onClick = [this] { linkBoxClicked(true, false, false); };
    f.Check_lumo_server.onClick = [this] { linkBoxClicked(false, true, false); };
    f.Check_ethernet.onClick = [this] { linkBoxClicked(false, false, true); };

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
}

std::string serialDeviceLabel(const platform::SerialDeviceInfo& device) {
    std::string label = device.path;
    std::string about = device.description;
    if (!device.serialNumber.empty()) about += (about.empty() ? "SN " : ", SN ") + device.serialNumber;
    if (!about.empty()) label += kPortDescriptionSeparator + about;
    return label;
}

void TSettings::listSerialPorts() {
    // The system's devices come first (what a user plugs in), then the COM names.
    std::vector<std::string> items;
    for (const auto& device : platform_.serialDevices()) items.push_back(serialDeviceLabel(device));
    items.insert(items.end(), comNames_.begin(), comNames_.end());
    if (items != form_.Combo_com_name.items) form_.Combo_com_name.setItems(std::move(items));
}

void TSettings::linkBoxClicked(bool xport, bool lumo, bool ethernet) {
    auto& f = form_;
    ui::CheckBox& box = xport ? f.Check_xport : lumo ? f.Check_lumo_server : f.Check_ethernet;
    if (box.checked()) {
        if (!xport) f.Check_xport.setChecked(false);
        if (!lumo) f.Check_lumo_server.setChecked(false);
        if (!ethernet) f.Check_ethernet.setChecked(false);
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

void TSettings::autoActionClicked(forms::SettingsForm& f, ui::CheckBox& ticked) {
    if (!ticked.checked()) return;
    if (&ticked == &f.Check_autodsv) {
        f.Check_autombus.setChecked(false);
        return;
    }
    for (ui::CheckBox* other : {&f.Check_autodsv, &f.Check_autombus, &f.Check_autoSecondary, &f.Check_keepAlive})
        if (other != &ticked) other->setChecked(false);
}

void TSettings::loadFromFile() {
    IniFile ini(settingsPath_);
    auto& f = form_;
    auto flag = [&](ui::CheckBox& box, const char* section, const char* key, bool def) {
        box.setChecked(ini.readBool(section, key, def));
    };
    auto number = [&](ui::UpDown& ud, const char* section, const char* key, int def) {
        ud.setPosition(ini.readInteger(section, key, def));
    };

    f.Combo_com_name.setText(ini.readString("Com port", "Name", "COM1"));
    f.Combo_com_speed.setText(ini.readString("Com port", "Speed", "300"));
    f.Combo_com_parity.setText(ini.readString("Com port", "Parity", "Even"));
    flag(f.Check_rts, "Com port", "RTS", false);
    flag(f.Check_dtr, "Com port", "DTR", false);

    f.Edit_export_separator.setText(ini.readString("Misc", "ExportSeparator", ";"));
    f.Edit_decimal.setText(ini.readString("Misc", "DecSeparator", "."));
    number(f.UD_retry_read, "Misc", "Retry", 1);
    flag(f.Check_ethernet, "Misc", "UseEthernet", false);
    flag(f.Check_xport, "Misc", "UseNODRA", false);
    flag(f.Check_lumo_server, "Misc", "UseLumoServ", false);
    flag(f.Check_5B, "Misc", "Use5B", false);
    flag(f.Global_init, "Misc", "GlobalInit", false);
    flag(f.Check_MSB, "Misc", "MSBSearch", true);
    flag(f.Check_LSB, "Misc", "LSBSearch", false);
    flag(f.Check_multitelegram, "Misc", "Multitelegram", false);
    flag(f.Check_fastReply, "Misc", "FastReply", false);
    flag(f.Check_decodeApator, "Misc", "wApator", false);
    flag(f.Check_decodeTechem, "Misc", "wTechem", false);

    f.Edit_tcp_port.setText(ini.readString("Ethernet", "Port", "59615"));
    flag(f.Check_open_tcp, "Ethernet", "AutoOpen", true);
    flag(f.Check_autodsv, "Ethernet", "AutoDSV", false);
    flag(f.Check_autombus, "Ethernet", "AutoMbus", false);
    flag(f.Check_autoSecondary, "Ethernet", "AutoSec", false);
    flag(f.Check_keepAlive, "Ethernet", "KeepAlive", true);
    number(f.UD_timerReload, "Ethernet", "TReload", 0);
    f.Edit_listen_address.setText(ini.readString("Ethernet", "ListenAddress", ""));
    f.Edit_accepted_networks.setText(ini.readString("Ethernet", "AcceptedNetworks", ""));

    f.Edit_nodra_ip.setText(ini.readString("NODRA", "IP", kDefaultRemoteIp));
    f.Edit_nodra_port.setText(ini.readString("NODRA", "Port", "10001"));
    f.Edit_net_number.setText(ini.readString("NODRA", "NetNumber", ""));
    number(f.UD_eth_timeout, "NODRA", "EthTimeout", 50);
    flag(f.Check_closeTCP, "NODRA", "CloseTCP", false);
}

void TSettings::applyLanguage(bool italian) {
    for (const auto& row : kSettingsCaptions) {
        std::string_view t = italian ? row.italian : row.english;
        if (row.control == form_.name())
            form_.setCaption(std::string(t));
        else if (ui::Control* c = form_.find(row.control))
            c->setCaption(std::string(t));
    }
    form_.Label6.setVisible(italian);
    form_.Label7.setVisible(italian);
}

void TSettings::FormCreate() {
    loadFromFile();
    form_.PageControl1.setActivePage(&form_.TabSheet1);
}

void TSettings::FormActivate() {
    loadFromFile();
    applyLanguage(italianTicked && italianTicked());
}

void TSettings::BitBtn1Click() {
    auto& f = form_;
    try {
        IniFile ini(settingsPath_);
        ini.writeString("Com port", "Name", f.Combo_com_name.text());
        ini.writeString("Com port", "Speed", f.Combo_com_speed.text());
        ini.writeString("Com port", "Parity", f.Combo_com_parity.text());
        ini.writeBool("Com port", "RTS", f.Check_rts.checked());
        ini.writeBool("Com port", "DTR", f.Check_dtr.checked());
        ini.writeString("Misc", "ExportSeparator", f.Edit_export_separator.text());
        ini.writeString("Misc", "DecSeparator", f.Edit_decimal.text());
        ini.writeInteger("Misc", "Retry", f.UD_retry_read.position());
        ini.writeBool("Misc", "UseEthernet", f.Check_ethernet.checked());
        ini.writeBool("Misc", "UseLumoServ", f.Check_lumo_server.checked());
        ini.writeBool("Misc", "UseNODRA", f.Check_xport.checked());
        ini.writeBool("Misc", "Use5B", f.Check_5B.checked());
        ini.writeBool("Misc", "GlobalInit", f.Global_init.checked());
        ini.writeBool("Misc", "MSBSearch", f.Check_MSB.checked());
        ini.writeBool("Misc", "LSBSearch", f.Check_LSB.checked());
        ini.writeBool("Misc", "Multitelegram", f.Check_multitelegram.checked());
        ini.writeBool("Misc", "FastReply", f.Check_fastReply.checked());
        ini.writeBool("Misc", "wApator", f.Check_decodeApator.checked());
        ini.writeBool("Misc", "wTechem", f.Check_decodeTechem.checked());
        ini.writeString("Ethernet", "Port", f.Edit_tcp_port.text());
        ini.writeBool("Ethernet", "AutoOpen", f.Check_open_tcp.checked());
        ini.writeBool("Ethernet", "AutoDSV", f.Check_autodsv.checked());
        ini.writeBool("Ethernet", "AutoMbus", f.Check_autombus.checked());
        ini.writeBool("Ethernet", "AutoSec", f.Check_autoSecondary.checked());
        ini.writeBool("Ethernet", "KeepAlive", f.Check_keepAlive.checked());
        ini.writeInteger("Ethernet", "TReload", f.UD_timerReload.position());
        ini.writeString("Ethernet", "ListenAddress", f.Edit_listen_address.text());
        ini.writeString("Ethernet", "AcceptedNetworks", f.Edit_accepted_networks.text());
        ini.writeString("NODRA", "IP", f.Edit_nodra_ip.text());
        ini.writeString("NODRA", "Port", f.Edit_nodra_port.text());
        ini.writeString("NODRA", "NetNumber", f.Edit_net_number.text());
        ini.writeInteger("NODRA", "EthTimeout", f.UD_eth_timeout.position());
        ini.writeBool("NODRA", "CloseTCP", f.Check_closeTCP.checked());
        ini.save();
    } catch (const std::exception&) {
        warnNotSaved(platform_.dialogs(), f.name());
    }
    // The gateway listener may have a new port: drop it, the main window's activation reopens it.
    if (f.Check_ethernet.checked() && link) link->closeListenerForApply();
    f.close();
}

void TSettings::BitBtn2Click() { form_.close(); }

}  // namespace app
