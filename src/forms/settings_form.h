/*
 * Declares the dialog as a tree of member objects: a page control, its tab sheet, the group boxes
 * and the fields inside them, each given a pointer to its parent. The constructor then adds
 * captions, list entries and limits. The binder functions pair such controls with Qt widgets, pass
 * user input to the control and redraw the widget when the control reports a change.
 */
#pragma once
// The settings dialog's controls; while the program runs they hold the settings in force.
#include "ui/ui.h"

namespace forms {

// Declaration order is construction order, so a parent has to stand above its children, and an
// edit above the up-down that takes its address. Destruction runs the other way, children first.
// Bound widgets call back into these members by reference, so the form has to outlive their use.
class SettingsForm : public ui::Form {
public:
    SettingsForm();

    // Upper end of the keep-days range, roughly 27 years. The binder sizes the edit by the digits
    // of that range: 9999 has four, so the field is six digit widths plus 8 pixels.
    static constexpr int kMaxKeepDays = 9999;

    ui::PageControl PageControl1{this, "PageControl1"};
    ui::TabSheet TabSheet1{&PageControl1, "TabSheet1", "   Communication settings   "};

    ui::GroupBox GroupBox1{&TabSheet1, "GroupBox1"};
    // The binder uses the name string as the Qt object name, so renaming it changes what a lookup
    // by object name finds.
    ui::Label Label1{&GroupBox1, "Label1"};
    ui::ComboBox Combo_com_name{&GroupBox1, "Combo_com_name"};
    ui::Label Label2{&GroupBox1, "Label2"};
    ui::ComboBox Combo_com_speed{&GroupBox1, "Combo_com_speed"};
    ui::Label Label3{&GroupBox1, "Label3"};
    ui::ComboBox Combo_com_parity{&GroupBox1, "Combo_com_parity"};
    ui::CheckBox CB_open_port{&GroupBox1, "CB_open_port"};
    ui::Button Butt_open_port{&GroupBox1, "Butt_open_port"};

    ui::CheckBox Check_xport{&TabSheet1, "Check_xport"};
    ui::CheckBox Check_lumo_server{&TabSheet1, "Check_lumo_server"};
    ui::CheckBox Check_ethernet{&TabSheet1, "Check_ethernet"};
    ui::CheckBox Check_rts{&TabSheet1, "Check_rts"};
    ui::CheckBox Check_dtr{&TabSheet1, "Check_dtr"};
    ui::Label Label_search_by{&TabSheet1, "Label_search_by"};
    ui::CheckBox Check_MSB{&TabSheet1, "Check_MSB"};
    ui::CheckBox Check_LSB{&TabSheet1, "Check_LSB"};
    ui::CheckBox Global_init{&TabSheet1, "Global_init"};
    ui::CheckBox Check_decodeApator{&TabSheet1, "Check_decodeApator"};
    ui::CheckBox Check_decodeTechem{&TabSheet1, "Check_decodeTechem"};
    ui::Label Label4{&TabSheet1, "Label4"};
    ui::Edit Edit_export_separator{&TabSheet1, "Edit_export_separator"};
    ui::Label Label_decimal{&TabSheet1, "Label_decimal"};
    ui::Edit Edit_decimal{&TabSheet1, "Edit_decimal"};
    ui::Label Label5{&TabSheet1, "Label5"};
    ui::Edit Edit_retry_read{&TabSheet1, "Edit_retry_read"};
    // Its edit is read-only, so the user changes the value by stepping.
    ui::UpDown UD_retry_read{&TabSheet1, "UD_retry_read", &Edit_retry_read, 0, 9};
    ui::CheckBox Check_5B{&TabSheet1, "Check_5B"};
    ui::CheckBox Check_multitelegram{&TabSheet1, "Check_multitelegram"};
    // Reply timers tick as soon as the reply is complete ([Misc] FastReply).
    ui::CheckBox Check_fastReply{&TabSheet1, "Check_fastReply"};
    // How long the readings history keeps a reading ([History] KeepDays, 0: for ever).
    ui::Label Label_keep_days{&TabSheet1, "Label_keep_days"};
    ui::Edit Edit_keep_days{&TabSheet1, "Edit_keep_days"};
    // The constructor leaves this edit open to typing, unlike those of the other three up-downs.
    ui::UpDown UD_keep_days{&TabSheet1, "UD_keep_days", &Edit_keep_days, 0, kMaxKeepDays};
    ui::Label Label_days{&TabSheet1, "Label_days"};

    ui::GroupBox GroupBox4{&TabSheet1, "GroupBox4"};
    ui::Label Label_nodra_ip{&GroupBox4, "Label_nodra_ip"};
    ui::Edit Edit_nodra_ip{&GroupBox4, "Edit_nodra_ip"};
    ui::Label Label_nodra_port{&GroupBox4, "Label_nodra_port"};
    ui::Edit Edit_nodra_port{&GroupBox4, "Edit_nodra_port"};
    ui::Label Label_net_number{&GroupBox4, "Label_net_number"};
    ui::Edit Edit_net_number{&GroupBox4, "Edit_net_number"};
    ui::Label Label_eth_timeout{&GroupBox4, "Label_eth_timeout"};
    ui::Edit Edit_eth_timeout{&GroupBox4, "Edit_eth_timeout"};
    // The label beside it gives the unit as 10 ms, so 20 to 999 means 200 ms to 9.99 s.
    ui::UpDown UD_eth_timeout{&GroupBox4, "UD_eth_timeout", &Edit_eth_timeout, 20, 999};
    ui::Label Label_x10ms{&GroupBox4, "Label_x10ms"};
    ui::CheckBox Check_closeTCP{&GroupBox4, "Check_closeTCP"};

    ui::GroupBox GroupBox3{&TabSheet1, "GroupBox3"};
    ui::Label Label_tcp_port{&GroupBox3, "Label_tcp_port"};
    ui::Edit Edit_tcp_port{&GroupBox3, "Edit_tcp_port"};
    ui::CheckBox Check_open_tcp{&GroupBox3, "Check_open_tcp"};
    ui::CheckBox Check_autodsv{&GroupBox3, "Check_autodsv"};
    ui::CheckBox Check_autombus{&GroupBox3, "Check_autombus"};
    ui::CheckBox Check_autoSecondary{&GroupBox3, "Check_autoSecondary"};
    ui::CheckBox Check_keepAlive{&GroupBox3, "Check_keepAlive"};
    ui::Label Label_timerReload{&GroupBox3, "Label_timerReload"};
    ui::Edit Edit_timerReload{&GroupBox3, "Edit_timerReload"};
    // The edit has to be bound before this control, because the binder looks for the edit's key
    // filter to connect the arrow keys.
    ui::UpDown UD_timerReload{&GroupBox3, "UD_timerReload", &Edit_timerReload, 0, 9};
    // Who may dial in: one interface to listen on, and the network numbers a gateway may announce.
    ui::Label Label_listen_address{&GroupBox3, "Label_listen_address"};
    ui::Edit Edit_listen_address{&GroupBox3, "Edit_listen_address"};
    ui::Label Label_accepted_networks{&GroupBox3, "Label_accepted_networks"};
    ui::Edit Edit_accepted_networks{&GroupBox3, "Edit_accepted_networks"};

    ui::Button BitBtn1{&TabSheet1, "BitBtn1"};
    ui::Button BitBtn2{&TabSheet1, "BitBtn2"};
};

}  // namespace forms
