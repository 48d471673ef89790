/*
 * Gives the main window its starting state: captions, list entries, length limits, column widths,
 * and which controls are hidden, disabled or read-only. The MainForm constructor passes name and
 * title to ui::Form, stores the scheduler, sets up most controls itself, then hands itself to one
 * helper for the history page and one for the RVN-Q page. The controls belong to the form, so they
 * exist before the constructor's body runs. No handler is attached here.
 */
#include "forms/main_form.h"

namespace forms {

namespace {
// Declared ahead because the constructor calls them before their definitions; the unnamed
// namespace reopened further down is the same one, so these declarations and those definitions
// match.
void setUpHistoryPage(MainForm& f);
void setUpRvnqPage(MainForm& f);
}  // namespace

MainForm::MainForm(platform::Scheduler& s)
    : ui::Form("Form11", "M-bus and wireless configuration and read utility"), scheduler(s) {
    TabSheet3.setTabVisible(false);
    TabSheet4.setTabVisible(false);
    // A peer that floods the links with errors must not fill the memory with the log.
    Memo_current.maxLines = kLogLines;

    Check_nke.setCaption("Use SND_NKE");
    Button1.setCaption("Stop secondary");
    // Hidden controls still get their captions, so code that shows one has only to change its
    // visibility. The same goes for the two connect buttons, Butt_reset and BitBtn19 below.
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
    // Limits the length, not the value: three characters hold an address such as 250 but also 999,
    // so the range has to be checked where the text is used.
    Edit_new_address.maxLength = 3;
    UD_new_address.setPosition(1);
    Butt_set_address.setCaption("Set ");
    Label12.setCaption("Set new ID of");
    Edit_new_id.maxLength = 8;
    Butt_set_id.setCaption("Set");
    Combo_set_baud.setItems({"300", "2400", "4800"});
    Combo_set_baud.maxLength = 4;
    Butt_set_baud.setCaption("Set");
    // The order fixes each entry's index, from Electricity at 0 to Other at 10, so code that goes
    // by the index depends on it. No entry is chosen here, unlike in the lists of the RVN-Q page.
    Combo_medium.setItems({"Electricity", "Water", "Hot water", "Cold water", "H.C.A", "Heat meter",
                           "Cold meter", "Gas", "Oil", "Pressure", "Other"});
    Butt_set_medium.setCaption("Set");
    Combo_unit.setItems({"l", "Wh", "kJ", "N/A"});
    Combo_constant.setItems({"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000"});
    // Exactly the length of the longest entries, "0.001" and "10000"; a further entry such as
    // "100000" would need a limit of 6.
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
    // kMeterColumns is the bound, so kMeterColumnWidths needs at least that many entries or the
    // loop reads past its end.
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
    BitBtn52.setCaption("Read status of RVN");
    Label_tovikClock.setCaption("Date and time from the PC:");
    BitBtn53.setCaption("Set");
    BitBtn51.setCaption("Get meters from Tovik memory");
    BitBtn54.setCaption("Send table with meters in Tovik");
    Check_tableAddress.setCaption("Use table addresses");
    Label_autoAddress.setCaption("or  start from");

    Group_tovikMeter.setCaption("   Tovik single meter settings   ");
    Label_IDtovik.setCaption("Enter ID to add/delete");
    Edit_IDtovik.maxLength = 8;
    BitBtn42.setCaption("Add");
    BitBtn43.setCaption("Delete");
    Check_deleteAll.setCaption("All");
    Label_aesKey.setCaption("Set/Read 16-byte AES-128 key (32 symbols from 0 to F)");
    // 16 bytes at two hex digits each make 32 characters, so a key written with blanks between its
    // bytes does not fit.
    Edit_aesKey.maxLength = 32;
    Butt_setAES.setCaption("Set key");
    Butt_readAES.setCaption("Read key");
    // Nine flags, indexes 0 to 8 in this order; a new one put anywhere but at the end shifts the
    // indexes after it.
    Combo_rvnFlags.setItems({"Search mode", "Return timestamp", "Return RSSI", "DECRYPT AES", "Decode Apator",
                             "Decode Techem", "Filter by MFR", "Filter by ID", "Filter by Medium"});
    Check_tovikFlag.setCaption("Set/Clear Flag");
    BitBtn44.setCaption("Send flag");
    Label_filterWrite.setCaption("Write");
    Label_filterRead.setCaption("Read");
    Label_filterID.setCaption("Filter by ID (0-9, F)");
    Edit_filterID.maxLength = 8;
    Label_posFilterID.setCaption("Pos.");
    // The position cannot be typed; the position fields of the other two filters are read-only as
    // well.
    Edit_positionFilterID.readOnly = true;
    BitBtn47.setCaption("Save");
    BitBtn49.setCaption("Read");
    Label_filterManf.setCaption("Filter by MFR");
    Combo_filterManf.setItems({"HLV", "BMT", "SON", "APA", "DWZ", "REL", "APA", "N/A"});
    Combo_filterManf.maxLength = 3;
    Label_posFilterMFR.setCaption("Pos.");
    Edit_positionFilterMFR.readOnly = true;
    BitBtn45.setCaption("Save");
    BitBtn50.setCaption("Read");
    Label_filterMedium.setCaption("Filter by medium");
    // This list is ordered differently from Combo_medium: Electricity is index 7 here and 0 there,
    // so an index from one list must not be used with the other.
    Combo_filterMedium.setItems({"Water", "Cold water", "Hot water", "Heat (rt)", "Heat (ft)", "Cooling, rt",
                                 "Cooling, ft", "Electricity", "Steam", "H.C.A", "Gas", "Pressure", "Dual water",
                                 "Other"});
    Label_posFilterMedium.setCaption("Pos.");
    Edit1_positionFilterMedium.readOnly = true;
    BitBtn46.setCaption("Save");
    BitBtn48.setCaption("Read");
    Label_filters.setCaption("Filters in Tovik");
    Grid_filters.setColWidth(0, 41);
    Grid_filters.setColWidth(1, 81);

    // Each helper touches only the controls of its own page, so neither depends on the other
    // having run.
    setUpHistoryPage(*this);
    setUpRvnqPage(*this);
}

namespace {

// The page "   Get Readings   ".
void setUpHistoryPage(MainForm& f) {
    f.Label_history_meters.setCaption("Meters in the history");
    // The bound comes from the width array, so a width added there is applied without a change
    // here. The readings grid below works the same way.
    for (std::size_t c = 0; c < MainForm::kHistoryMeterWidths.size(); ++c)
        f.Grid_history_meters.colWidths[c] = MainForm::kHistoryMeterWidths[c];
    f.Butt_history_refresh.setCaption("Refresh");
    f.Label_history_readings.setCaption("Readings of the selected meter");
    for (std::size_t c = 0; c < MainForm::kHistoryReadingWidths.size(); ++c)
        f.Grid_history_readings.colWidths[c] = MainForm::kHistoryReadingWidths[c];
    f.Butt_history_export.setCaption("Export CSV");
    f.Butt_history_delete.setCaption("Delete history of this meter");
    f.Label_history_series.setCaption("Plot:");
    // Only a listed entry can be picked. The list gets no entries here, and the control stays
    // disabled for now.
    f.Combo_history_series.editable = false;
    f.Butt_history_zoom.setCaption("Whole plot");
    // Nothing is chosen until the page has been shown.
    for (ui::Control* c : std::initializer_list<ui::Control*>{&f.Butt_history_export, &f.Butt_history_delete,
                                                              &f.Combo_history_series, &f.Butt_history_zoom})
        c->setEnabled(false);
}

// The page "   Wireless receiver RVN-Q   ".
void setUpRvnqPage(MainForm& f) {
    f.Group_rvnSettings.setCaption("   RVN-Q settings   ");
    f.BitBtn34.setCaption("Date");
    f.BitBtn35.setCaption("Time");
    f.Label_wreadout.setCaption("Save interval");
    // The interval cannot be typed into the field; UD_wreadout starts at position 1.
    f.Edit_wreadout.readOnly = true;
    f.UD_wreadout.setPosition(1);
    f.Button5.setCaption("Set");
    f.Label_wmode.setCaption("WM-bus ");
    f.Combo_wmode.setItems({"T1", "T2", "S1", "S2", "R", "T1+C", "T2+C"});
    // Chosen after setItems, since the index refers to an entry of the list: 0 is "T1". The other
    // lists on this page that start with a choice keep the same order of calls.
    f.Combo_wmode.setItemIndex(0);
    f.Button2.setCaption("Set");
    f.Label_wtype.setCaption("WM-bus type");
    f.Combo_wtype.setItems({"Master", "Repeater", "Slave"});
    f.Combo_wtype.setItemIndex(0);
    f.Button3.setCaption("Set");
    f.Label_wwrk.setCaption("WM-bus work");
    // "Install" is typed: it is not offered.
    f.Combo_wwrk.setItems({"Normal", "Accept All"});
    f.Combo_wwrk.setItemIndex(0);
    f.Button4.setCaption("Set");
    f.Combo_rvnOnOff.setItems({"RSSI", "Timestamp", "Min/Hours", "Transparent", "Secondary ID", "Master Key"});
    f.Combo_rvnOnOff.setItemIndex(0);
    f.Check_rssi.setCaption("0/1");
    f.BitBtn33.setCaption("Set");
    f.BitBtn36.setCaption("Info");
    f.BitBtn37.setCaption("wm-bus");

    f.BitBtn26.setCaption("Acquire RF meters");
    f.Check_wMbusExists.setCaption("Exclude identical");
    f.BitBtn38.setCaption("Get from m-bus table");
    f.BitBtn23.setCaption("Select all");
    f.BitBtn24.setCaption("Deselect all");
    f.BitBtn25.setCaption("Clear table");
    f.BitBtn27.setCaption("Export");
    f.BitBtn28.setCaption("Import");
    // The five buttons start hidden; WirelessTable has handlers of its own for the same
    // operations: select all, deselect all, clear, export and import.
    for (ui::Button* b : {&f.BitBtn23, &f.BitBtn24, &f.BitBtn25, &f.BitBtn27, &f.BitBtn28}) b->setVisible(false);
    // The user may type into the cells, so code that reads a row has to expect text that no
    // telegram or import put there.
    f.Grid_rvn.editable = true;
    // Column 0 is where WirelessTable draws the mark, so the first width is that of the mark's
    // column.
    for (int c = 0; c < static_cast<int>(MainForm::kWirelessColumnWidths.size()); ++c)
        f.Grid_rvn.setColWidth(c, MainForm::kWirelessColumnWidths[static_cast<std::size_t>(c)]);

    f.Group_rvnProgramming.setCaption("   Main programming   ");
    // None of the four check boxes is ticked here, "Delete selected" included; of this group only
    // the Main ID radio button starts chosen.
    f.CheckBox1.setCaption("Activate selected");
    f.CheckBox2.setCaption("Save unit");
    f.Check_bind.setCaption("Save AES-128 key");
    f.CheckBox3.setCaption("Delete selected");
    f.Radio_mainID.setCaption("Main ID");
    f.Radio_auxID.setCaption("Aux ID");
    f.Radio_mainID.setChecked(true);
    f.BitBtn29.setCaption("Program RVN-Q");

    f.Group_rvnKey.setCaption("   AES-128 Encryption key   ");
    f.Check_master_key.setCaption("One key all");
    f.Check_encr_primary.setCaption("Address");
    f.Check_encr_id.setCaption("Use ID");
    f.Check_encr_ascii.setCaption("ASCII");
    f.Check_encr_hex.setCaption("HEX");
    // HEX is the starting format and the hint of Edit_encryption says so too; a change of one
    // calls for a change of the other.
    f.Check_encr_hex.setChecked(true);
    f.Edit_encryption.hint = "Enter encryption key in hex";
    // Looser than the 32 characters of Edit_aesKey: a 16-byte key in hex fills only 32 of these
    // 50, so the limit does not hold a key to its proper length.
    f.Edit_encryption.maxLength = 50;
    f.Label45.setCaption("Address 1");
    f.Label46.setCaption("ID: ");
    f.BitBtn32.setCaption("Save in RVN");
    f.BitBtn30.setCaption("Bind selected");
    f.BitBtn31.setCaption("De-bind selected");
    // Binding and de-binding start out hidden, which leaves "Save in RVN" as the visible button of
    // the three set up here.
    f.BitBtn30.setVisible(false);
    f.BitBtn31.setVisible(false);
}

}  // namespace

}  // namespace forms
