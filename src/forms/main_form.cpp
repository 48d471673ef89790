#include "forms/main_form.h"

namespace forms {

MainForm::MainForm(platform::Scheduler& s)
    : ui::Form("Form11", "M-bus and wireless configuration and read utility"), scheduler(s) {
    TabSheet3.setTabVisible(false);
    TabSheet4.setTabVisible(false);
    // A peer that floods the links with errors must not fill the memory with the log.
    Memo_current.maxLines = kLogLines;

    Check_nke.setCaption("Use SND_NKE");
    Button1.setCaption("Stop secondary");
    Button1.setVisible(false);
    Butt_lumo.setCaption("Connect to LUMO");
    Butt_lumo.setVisible(false);
    Butt_connect_xport.setCaption("Connect to Xport");
    Butt_connect_xport.setVisible(false);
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

    Memo_current.wordWrap = true;  // telegrams are long; the log is read beside the page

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
}

}  // namespace forms
