/*
 * Gives the dialog its captions, drop-down entries and length limits, and decides which fields
 * refuse typing or stay hidden. All of it happens once, in the constructor, and no stored setting
 * is loaded or selected here. The binder works out an edit's width from its length limit at the
 * moment it binds the widget, so a limit has to be in place before that.
 */
#include "forms/settings_form.h"

#include <string>

#include "platform/serial_port.h"

namespace forms {

SettingsForm::SettingsForm() : ui::Form("Settings", "Tovik -> Settings") {
    stayOnTop = true;

    GroupBox1.setCaption("   Serial port settings   ");
    Label1.setCaption("Name");
    std::vector<std::string> ports;
    // The list offers COM1 to COM30 without checking which ports exist.
    for (int i = 1; i <= 30; ++i) ports.push_back("COM" + std::to_string(i));
    Combo_com_name.setItems(ports);
    Label2.setCaption("Speed");
    std::vector<std::string> speeds;
    for (int baud : platform::kBaudRates) speeds.push_back(std::to_string(baud));
    Combo_com_speed.setItems(speeds);
    // Six characters hold a rate such as 115200. The binder passes the limit on only when the
    // combo box has an edit line.
    Combo_com_speed.maxLength = 6;
    Label3.setCaption("Parity");
    std::vector<std::string> parities;
    for (const auto& p : platform::kParityNames) parities.emplace_back(p.text);
    Combo_com_parity.setItems(parities);
    Combo_com_parity.maxLength = 5;
    CB_open_port.setCaption("Auto Open on start");
    // Hidden only: the control remains a member, so code can still reach it.
    CB_open_port.setVisible(false);
    Butt_open_port.setCaption("Connect to port");
    Butt_open_port.setVisible(false);

    Check_xport.setCaption("Use NODRA");
    Check_lumo_server.setCaption("Use LUMO-2 server version");
    Check_ethernet.setCaption("Use LUMO-2 or PADO-1A as clients");
    Check_rts.setCaption("RTS control");
    Check_dtr.setCaption("DTR control");
    Label_search_by.setCaption("Secondary Search by");
    Check_MSB.setCaption("MSB");
    Check_LSB.setCaption("LSB");
    Global_init.setCaption("Global initialization");
    Check_decodeApator.setCaption("Decode Apator wMbus from RVN");
    Check_decodeTechem.setCaption("Decode Techem wmBus");
    Label4.setCaption("Export separator:");
    // At most one character; the limit itself still lets the field be empty.
    Edit_export_separator.maxLength = 1;
    Label_decimal.setCaption("Decimal separator:");
    Edit_decimal.maxLength = 1;
    Label5.setCaption("Retries");
    // Read-only stops typing, not stepping: the binder's key filter takes the Up and Down keys
    // before Qt's editing sees them.
    Edit_retry_read.readOnly = true;
    Check_5B.setCaption("Use 0x5B");
    Check_multitelegram.setCaption("Multi-telegram mode");
    Check_fastReply.setCaption("Fast replies");
    Label_keep_days.setCaption("Keep readings for");
    Label_days.setCaption("days (0: for ever)");

    GroupBox4.setCaption("   Remote connection settings   ");
    Label_nodra_ip.setCaption("Remote IP number:");
    Edit_nodra_ip.maxLength = 15;
    Label_nodra_port.setCaption("Remote port:");
    Edit_nodra_port.maxLength = 5;
    Label_net_number.setCaption("Network number:");
    Label_eth_timeout.setCaption("Ethernet timeout");
    Edit_eth_timeout.readOnly = true;
    Label_x10ms.setCaption("x10ms");
    Check_closeTCP.setCaption("Close automatically connection");

    GroupBox3.setCaption("   Ethernet settings   ");
    Label_tcp_port.setCaption("Port to listen:");
    // The highest TCP port, 65535, has five digits.
    Edit_tcp_port.maxLength = 5;
    Check_open_tcp.setCaption("Auto open and listen");
    Check_autodsv.setCaption("Auto read KDM Display");
    Check_autodsv.setVisible(false);
    Check_autombus.setCaption("Auto read m-bus by Primary address");
    Check_autoSecondary.setCaption("Auto search secondary address");
    Check_keepAlive.setCaption("Keep alive");
    Label_timerReload.setCaption("Timeout reload when GPRS");
    Edit_timerReload.readOnly = true;
    Label_listen_address.setCaption("Listen address:");
    Edit_listen_address.maxLength = 15;
    Label_accepted_networks.setCaption("Accepted network numbers:");

    BitBtn1.setCaption("Apply");
    BitBtn2.setCaption("Cancel");
}

}  // namespace forms
