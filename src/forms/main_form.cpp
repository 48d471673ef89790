#include "forms/main_form.h"

namespace forms {

MainForm::MainForm(platform::Scheduler& s)
    : ui::Form("Form11", "M-bus and wireless configuration and read utility"), scheduler(s) {
    TabSheet3.setTabVisible(false);
    TabSheet4.setTabVisible(false);

    Check_nke.setCaption("Use SND_NKE");
    Button1.setCaption("Stop secondary");
    Button1.setVisible(false);
    ProgressBar1.setVisible(false);
    Edit_id.maxLength = 8;

    Group_advanced.setCaption("   Configuration m-bus    ");
    Butt_reset.setCaption("Reset (SND_NKE)");
    Butt_reset.setVisible(false);
    Label33.setCaption("Set Primary Address of selected meter to:");
    Edit_new_address.maxLength = 3;
    UD_new_address.setPosition(1);
    Butt_set_address.setCaption("Set ");
    Label12.setCaption("Set new ID of");
    Edit_new_id.maxLength = 8;
    Butt_set_id.setCaption("Set");
    Combo_set_baud.setItems({"300", "2400", "4800"});
    Combo_set_baud.maxLength = 4;
    Butt_set_baud.setCaption("Set");
    Combo_medium.setItems({"Electricity", "Water", "Hot water", "Cold water", "H.C.A", "Heat meter",
                           "Cold meter", "Gas", "Oil", "Pressure", "Other"});
    Butt_set_medium.setCaption("Set");
    Combo_unit.setItems({"l", "Wh", "kJ", "N/A"});
    Combo_constant.setItems({"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000"});
    Combo_constant.maxLength = 5;
    Check_halvik.setCaption("Relay");
    Label_liter_rel.setCaption("Relay value:");
    Edit_liter_rel.maxLength = 8;
    Butt_set_unit.setCaption("Set");
    Combo_pulse_width.setItems({"5ms", "10ms", "20ms", "50ms", "100ms"});
    Butt_set_pulse.setCaption("Set");
    Label_valuePulses.setCaption("Set value in PULSES:");
    Edit_valuePulses.maxLength = 8;
    Butt_setValue.setCaption("Set");
    Label_counterType.setCaption("Set counter special:");
    Combo_counterType.setItems(
        {"Incremental ID for each input", "Single ID for all", "Independent addresses"});
    Butt_counterType.setCaption("Set");
    BitBtn22.setCaption("Auto address");
    BitBtn19.setCaption("Relay unit");
    BitBtn19.setVisible(false);
    Check_broadcast.setCaption("work on broadcast (0xFE)");
    Edit_auto_primary.maxLength = 8;
    Label36.setCaption("`");
    Label37.setCaption("`");
    Label36.setVisible(false);
    Label37.setVisible(false);

    Label_id.setCaption("ID:");
    Label_addr.setCaption("Addr.:");
    for (int c = 0; c < kMeterColumns; ++c) Grid_bmeters.setColWidth(c, kMeterColumnWidths[c]);
    Butt_readall.setVisible(false);

    Group_command.setCaption("   Custom command   ");
    Check_hex.setCaption("Hex");
    Check_ascii.setCaption("ASCII");

    Group_tovik.setCaption("   Global Tovik information   ");
    Label_tovikID.setCaption("Enter RVN ID ");
    Edit_tovikID.maxLength = 8;
    Label_rvnAddress.setCaption("Primary address");
    Edit_rvnAddress.maxLength = 3;
    Edit_IDtovik.maxLength = 8;
    Edit_aesKey.maxLength = 32;

    setUpRvnqPage();
}

void MainForm::setUpRvnqPage() {
    Group_rvnSettings.setCaption("   RVN-Q settings   ");
    BitBtn34.setCaption("Date");
    BitBtn35.setCaption("Time");
    Label_wreadout.setCaption("Save interval");
    Edit_wreadout.readOnly = true;
    UD_wreadout.setPosition(1);
    Button5.setCaption("Set");
    Label_wmode.setCaption("WM-bus ");
    Combo_wmode.setItems({"T1", "T2", "S1", "S2", "R", "T1+C", "T2+C"});
    Combo_wmode.setItemIndex(0);
    Button2.setCaption("Set");
    Label_wtype.setCaption("WM-bus type");
    Combo_wtype.setItems({"Master", "Repeater", "Slave"});
    Combo_wtype.setItemIndex(0);
    Button3.setCaption("Set");
    Label_wwrk.setCaption("WM-bus work");
    // "Install" is typed: it is not offered.
    Combo_wwrk.setItems({"Normal", "Accept All"});
    Combo_wwrk.setItemIndex(0);
    Button4.setCaption("Set");
    Combo_rvnOnOff.setItems({"RSSI", "Timestamp", "Min/Hours", "Transparent", "Secondary ID", "Master Key"});
    Combo_rvnOnOff.setItemIndex(0);
    Check_rssi.setCaption("0/1");
    BitBtn33.setCaption("Set");
    BitBtn36.setCaption("Info");
    BitBtn37.setCaption("wm-bus");

    BitBtn26.setCaption("Acquire RF meters");
    Check_wMbusExists.setCaption("Exclude identical");
    BitBtn38.setCaption("Get from m-bus table");
    BitBtn23.setCaption("Select all");
    BitBtn24.setCaption("Deselect all");
    BitBtn25.setCaption("Clear table");
    BitBtn27.setCaption("Export");
    BitBtn28.setCaption("Import");
    for (ui::Button* b : {&BitBtn23, &BitBtn24, &BitBtn25, &BitBtn27, &BitBtn28}) b->setVisible(false);
    Grid_rvn.editable = true;
    for (int c = 0; c < static_cast<int>(kWirelessColumnWidths.size()); ++c)
        Grid_rvn.setColWidth(c, kWirelessColumnWidths[static_cast<std::size_t>(c)]);

    Group_rvnProgramming.setCaption("   Main programming   ");
    CheckBox1.setCaption("Activate selected");
    CheckBox2.setCaption("Save unit");
    Check_bind.setCaption("Save AES-128 key");
    CheckBox3.setCaption("Delete selected");
    Radio_mainID.setCaption("Main ID");
    Radio_auxID.setCaption("Aux ID");
    Radio_mainID.setChecked(true);
    BitBtn29.setCaption("Program RVN-Q");

    Group_rvnKey.setCaption("   AES-128 Encryption key   ");
    Check_master_key.setCaption("One key all");
    Check_encr_primary.setCaption("Address");
    Check_encr_id.setCaption("Use ID");
    Check_encr_ascii.setCaption("ASCII");
    Check_encr_hex.setCaption("HEX");
    Check_encr_hex.setChecked(true);
    Edit_encryption.hint = "Enter encryption key in hex";
    Edit_encryption.maxLength = 50;
    Label45.setCaption("Address 1");
    Label46.setCaption("ID: ");
    BitBtn32.setCaption("Save in RVN");
    BitBtn30.setCaption("Bind selected");
    BitBtn31.setCaption("De-bind selected");
    BitBtn30.setVisible(false);
    BitBtn31.setVisible(false);
}

}  // namespace forms
