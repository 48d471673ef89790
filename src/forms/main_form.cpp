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

    Combo_set_baud.setItems({"300", "2400", "4800", "9600", "19200"});
    Edit_new_id.maxLength = 8;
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

}

}  // namespace forms
