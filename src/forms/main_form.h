/*
 * Builds the main window as one object whose members are its menus, controls and timers. Each
 * control is built in place from its parent's address and a string that repeats the member name,
 * so the parent links form a tree running from form to page to group to control. C++ initialises
 * members in the order they are declared, so a parent, or the edit box a spinner is tied to, has
 * to stand above whatever uses it. The timers share one scheduler, and replyTimers() gathers those
 * whose interval follows the response timeout. The constants at the end give row limits and column
 * widths that must agree with the grid sizes written in the declarations.
 */
#pragma once
// Every control of the main window, grouped by page and group like a form file. Captions,
// limits and list items are set here; behaviour lives in the handlers that MainWindow wires up.
#include <array>

#include "platform/scheduler.h"
#include "ui/ui.h"

namespace forms {

// The ui::Form base is complete before the first member initialiser runs, which is why members can
// pass `this` as their parent. Destruction goes the other way: the timers, declared last, go
// first, then children before their parents. Moving a declaration therefore changes both the build
// order and the teardown order.
class MainForm : public ui::Form {
public:
    // The scheduler is taken by reference and kept as a reference, so the caller must keep it
    // alive for at least as long as the form. By the time the constructor body starts, every
    // control below already exists and can be given its captions and limits.
    explicit MainForm(platform::Scheduler& scheduler);

    // The timer initialisers further down read this member, not the constructor's parameter of the
    // same name. It must stay above them, because a timer declared earlier would be built from a
    // reference that is not yet bound. Having a reference member also means one form cannot be
    // assigned to another.
    platform::Scheduler& scheduler;

    // ---- main menu
    ui::MainMenu MainMenu1{this, "MainMenu1"};
    // A top-level entry takes the menu itself as parent, while a nested entry takes the address of
    // another MenuItem. Open1, for example, hangs under File1, which hangs under MainMenu1. The
    // order of the declarations is the order in which the entries are built.
    ui::MenuItem File1{&MainMenu1, "File1", "File"};
    ui::MenuItem Open1{&File1, "Open1", "Open"};
    ui::MenuItem Save1{&File1, "Save1", "Save"};
    ui::MenuItem Exit1{&File1, "Exit1", "Exit"};
    // This top-level entry is the parent of Users1 and Settings1, so it has to be declared before
    // both of them.
    ui::MenuItem ools1{&MainMenu1, "ools1", "Tools"};
    ui::MenuItem Users1{&ools1, "Users1", "Users"};
    ui::MenuItem Settings1{&ools1, "Settings1", "Settings"};
    ui::MenuItem Language1{&MainMenu1, "Language1", "Language"};
    // MainState::languageCode has the same two choices as this submenu: 1 is English, the starting
    // value, and 2 is Italian. A further language needs a new code there as well as an entry here.
    ui::MenuItem English1{&Language1, "English1", "English"};
    ui::MenuItem Italian1{&Language1, "Italian1", "Italian"};
    ui::MenuItem Help2{&MainMenu1, "Help2", "Help"};
    ui::MenuItem About2{&Help2, "About2", "About"};
    ui::MenuItem UserManual2{&Help2, "UserManual2", "User Manual"};

    // ---- pages
    ui::PageControl PageControl1{this, "PageControl1"};
    // The page numbers in the section headings follow the number in the sheet's name, not its
    // position. There is no TabSheet2, so "page 4" is the third sheet built and "page 5" the
    // fourth.
    ui::TabSheet TabSheet1{&PageControl1, "TabSheet1", "   M-bus devices   "};
    ui::TabSheet TabSheet3{&PageControl1, "TabSheet3", "   Local display DSV   "};
    ui::TabSheet TabSheet4{&PageControl1, "TabSheet4", "   Get Readings   "};
    ui::TabSheet TabSheet5{&PageControl1, "TabSheet5", "   Wireless receiver RVN-Q   "};

    // ---- page 1, search group
    ui::GroupBox Group_search{&TabSheet1, "Group_search"};
    ui::Label Label6{&Group_search, "Label6"};
    ui::Edit Edit_address_min{&Group_search, "Edit_address_min"};
    // A spinner takes the address of its edit box, then its lowest and highest value. The range 0
    // to 255 covers every value of a one-byte address and stays below kNoAddress, "256", which
    // MainState uses for "no address in hand".
    ui::UpDown UD_address_min{&Group_search, "UD_address_min", &Edit_address_min, 0, 255};
    ui::Edit Edit_address_max{&Group_search, "Edit_address_max"};
    // This has the same range as the lower bound, and the two spinners are separate objects:
    // neither declaration refers to the other. Code that walks the range has to settle for itself
    // what a minimum above the maximum means.
    ui::UpDown UD_address_max{&Group_search, "UD_address_max", &Edit_address_max, 0, 255};
    ui::Button Butt_find_primary{&Group_search, "Butt_find_primary"};
    ui::Label Label7{&Group_search, "Label7"};
    ui::Edit Edit_id{&Group_search, "Edit_id"};
    ui::Button Butt_find_id{&Group_search, "Butt_find_id"};
    ui::Button Butt_find_all{&Group_search, "Butt_find_all"};
    ui::Label Label8{&Group_search, "Label8"};
    ui::Edit Edit_timeout{&Group_search, "Edit_timeout"};
    // The timeout is in milliseconds, from 300 to 30000, or 0.3 to 30 seconds.
    // MainState::timeoutCopy and the reply timers all start at 500, which lies inside this range.
    // If the lower limit is raised above 500, those starting values need to change with it.
    ui::UpDown UD_timeout{&Group_search, "UD_timeout", &Edit_timeout, 300, 30000, 10};
    ui::CheckBox Check_nke{&Group_search, "Check_nke"};
    ui::Button Button1{&Group_search, "Button1"};  // "Stop secondary", shown while a search runs

    // ---- page 1, device configuration group
    ui::GroupBox Group_advanced{&TabSheet1, "Group_advanced"};
    ui::Button Butt_reset{&Group_advanced, "Butt_reset"};
    ui::Label Label33{&Group_advanced, "Label33"};
    ui::Edit Edit_new_address{&Group_advanced, "Edit_new_address"};
    // The range is narrower than the search range of 0 to 255. M-Bus gives meters primary
    // addresses up to 250 and keeps the values above that for special uses such as broadcast, so a
    // search may use them but a meter must not be given one.
    ui::UpDown UD_new_address{&Group_advanced, "UD_new_address", &Edit_new_address, 0, 250};
    ui::Button Butt_set_address{&Group_advanced, "Butt_set_address"};
    ui::Label Label13{&Group_advanced, "Label13"};
    ui::ComboBox Combo_set_baud{&Group_advanced, "Combo_set_baud"};
    ui::Button Butt_set_baud{&Group_advanced, "Butt_set_baud"};
    ui::Label Label12{&Group_advanced, "Label12"};
    ui::Edit Edit_new_id{&Group_advanced, "Edit_new_id"};
    ui::Button Butt_set_id{&Group_advanced, "Butt_set_id"};
    ui::Label Label34{&Group_advanced, "Label34"};
    ui::ComboBox Combo_medium{&Group_advanced, "Combo_medium"};
    ui::Button Butt_set_medium{&Group_advanced, "Butt_set_medium"};
    ui::Label Label35{&Group_advanced, "Label35"};
    ui::ComboBox Combo_unit{&Group_advanced, "Combo_unit"};
    ui::ComboBox Combo_constant{&Group_advanced, "Combo_constant"};
    ui::CheckBox Check_halvik{&Group_advanced, "Check_halvik"};
    // The relay command's counter value, beside the box that switches the unit command to it.
    ui::Label Label_liter_rel{&Group_advanced, "Label_liter_rel"};
    ui::Edit Edit_liter_rel{&Group_advanced, "Edit_liter_rel"};
    ui::Button Butt_set_unit{&Group_advanced, "Butt_set_unit"};
    ui::Label Label10{&Group_advanced, "Label10"};
    ui::ComboBox Combo_pulse_width{&Group_advanced, "Combo_pulse_width"};
    ui::Button Butt_set_pulse{&Group_advanced, "Butt_set_pulse"};
    ui::Label Label_valuePulses{&Group_advanced, "Label_valuePulses"};
    ui::Edit Edit_valuePulses{&Group_advanced, "Edit_valuePulses"};
    ui::Button Butt_setValue{&Group_advanced, "Butt_setValue"};
    ui::Label Label_counterType{&Group_advanced, "Label_counterType"};
    ui::ComboBox Combo_counterType{&Group_advanced, "Combo_counterType"};
    ui::Button Butt_counterType{&Group_advanced, "Butt_counterType"};
    ui::Button BitBtn22{&Group_advanced, "BitBtn22"};
    ui::Label Label_autoAddress{&Group_advanced, "Label_autoAddress"};
    // The spinner declared next is tied to this box and runs from 1 to 250. Unlike UD_new_address
    // it leaves out 0, the M-Bus address of a meter that has not been given one yet, so a chain of
    // automatic addresses cannot start there.
    ui::Edit Edit_auto_primary{&Group_advanced, "Edit_auto_primary"};
    // The first primary address the Tovik's programming chain gives, beside auto addressing.
    ui::UpDown UD_autoAddress{&Group_advanced, "UD_autoAddress", &Edit_auto_primary, 1, 250};
    ui::CheckBox Check_broadcast{&Group_advanced, "Check_broadcast"};

    // ---- page 1, meter table
    ui::Label Label_id{&TabSheet1, "Label_id"};
    ui::Label Label_addr{&TabSheet1, "Label_addr"};
    ui::Label Label_selectedAES{&TabSheet1, "Label_selectedAES"};
    // The 12 is the column count and must equal kMeterColumns, since kMeterColumnWidths is sized
    // by that constant. The 2 is the starting row count: the headings and one row below them.
    // MainState::rowSelected is indexed by the same row numbers and has 129 entries, so row 128 is
    // the last that can be marked and index 0 belongs to the headings.
    ui::StringGrid Grid_bmeters{&TabSheet1, "Grid_bmeters", 12, 2};
    ui::Button Butt_readonce{&TabSheet1, "Butt_readonce"};
    ui::Button Butt_readall{&TabSheet1, "Butt_readall"};
    ui::Button Butt_clear_grid{&TabSheet1, "Butt_clear_grid"};
    ui::Button Butt_load_data{&TabSheet1, "Butt_load_data"};
    ui::Button Butt_save_data{&TabSheet1, "Butt_save_data"};
    ui::Button BitBtn19{&TabSheet1, "BitBtn19"};  // "Relay unit", run through the unit command

    // ---- page 1, custom command
    ui::GroupBox Group_command{&TabSheet1, "Group_command"};
    ui::Label Label4{&Group_command, "Label4"};
    ui::Edit Edit_command{&Group_command, "Edit_command"};
    ui::CheckBox Check_hex{&Group_command, "Check_hex"};
    // Hex and ASCII are two separate check boxes, not radio buttons, so their type allows both or
    // neither to be set. Code that reads Edit_command has to decide what those two cases mean.
    ui::CheckBox Check_ascii{&Group_command, "Check_ascii"};
    ui::Button Butt_command_send{&Group_command, "Butt_command_send"};
    // Hidden: their clicks are the connect steps of the two TCP links the program calls.
    ui::Button Butt_lumo{&Group_command, "Butt_lumo"};                    // "Connect to LUMO"
    ui::Button Butt_connect_xport{&Group_command, "Butt_connect_xport"};  // "Connect to Xport"

    // ---- page 1, Tovik receiver: the receiver itself and its list
    ui::GroupBox Group_tovik{&TabSheet1, "Group_tovik"};
    ui::Label Label_tovikID{&Group_tovik, "Label_tovikID"};
    ui::Edit Edit_tovikID{&Group_tovik, "Edit_tovikID"};
    ui::Label Label_rvnAddress{&Group_tovik, "Label_rvnAddress"};
    ui::Edit Edit_rvnAddress{&Group_tovik, "Edit_rvnAddress"};
    ui::Button BitBtn52{&Group_tovik, "BitBtn52"};  // "Read status of RVN"
    ui::Label Label_tovikClock{&Group_tovik, "Label_tovikClock"};
    ui::Button BitBtn53{&Group_tovik, "BitBtn53"};  // its clock from the PC's
    ui::Button BitBtn51{&Group_tovik, "BitBtn51"};  // "Get meters from Tovik memory"
    ui::Button BitBtn54{&Group_tovik, "BitBtn54"};  // "Send table with meters in Tovik"
    ui::CheckBox Check_tableAddress{&Group_tovik, "Check_tableAddress"};

    // ---- page 1, Tovik receiver: one meter, its key, the flags and filters
    ui::GroupBox Group_tovikMeter{&TabSheet1, "Group_tovikMeter"};
    ui::Label Label_IDtovik{&Group_tovikMeter, "Label_IDtovik"};
    ui::Edit Edit_IDtovik{&Group_tovikMeter, "Edit_IDtovik"};
    ui::Button BitBtn42{&Group_tovikMeter, "BitBtn42"};  // add
    ui::Button BitBtn43{&Group_tovikMeter, "BitBtn43"};  // delete
    ui::CheckBox Check_deleteAll{&Group_tovikMeter, "Check_deleteAll"};
    ui::Label Label_aesKey{&Group_tovikMeter, "Label_aesKey"};
    ui::Edit Edit_aesKey{&Group_tovikMeter, "Edit_aesKey"};
    ui::Button Butt_setAES{&Group_tovikMeter, "Butt_setAES"};
    ui::Button Butt_readAES{&Group_tovikMeter, "Butt_readAES"};
    ui::ComboBox Combo_rvnFlags{&Group_tovikMeter, "Combo_rvnFlags"};
    ui::CheckBox Check_tovikFlag{&Group_tovikMeter, "Check_tovikFlag"};
    ui::Button BitBtn44{&Group_tovikMeter, "BitBtn44"};  // sends the flag
    ui::Label Label_filterWrite{&Group_tovikMeter, "Label_filterWrite"};
    ui::Label Label_filterRead{&Group_tovikMeter, "Label_filterRead"};
    ui::Label Label_filterID{&Group_tovikMeter, "Label_filterID"};
    ui::Edit Edit_filterID{&Group_tovikMeter, "Edit_filterID"};
    ui::Label Label_posFilterID{&Group_tovikMeter, "Label_posFilterID"};
    ui::Edit Edit_positionFilterID{&Group_tovikMeter, "Edit_positionFilterID"};
    // Filter positions count from 1 to 8, not from 0. The manufacturer and medium spinners below
    // use the same range, and Grid_filters is sized to suit, so a change to the number of
    // positions has to be made in all four places.
    ui::UpDown UD_filterID{&Group_tovikMeter, "UD_filterID", &Edit_positionFilterID, 1, 8};
    ui::Button BitBtn47{&Group_tovikMeter, "BitBtn47"};  // writes the ID filter entry
    ui::Button BitBtn49{&Group_tovikMeter, "BitBtn49"};  // reads the ID filter
    ui::Label Label_filterManf{&Group_tovikMeter, "Label_filterManf"};
    ui::ComboBox Combo_filterManf{&Group_tovikMeter, "Combo_filterManf"};
    ui::Label Label_posFilterMFR{&Group_tovikMeter, "Label_posFilterMFR"};
    ui::Edit Edit_positionFilterMFR{&Group_tovikMeter, "Edit_positionFilterMFR"};
    ui::UpDown UD_filterManf{&Group_tovikMeter, "UD_filterManf", &Edit_positionFilterMFR, 1, 8};
    ui::Button BitBtn45{&Group_tovikMeter, "BitBtn45"};  // writes the manufacturer filter entry
    ui::Button BitBtn50{&Group_tovikMeter, "BitBtn50"};  // reads the manufacturer filter
    ui::Label Label_filterMedium{&Group_tovikMeter, "Label_filterMedium"};
    ui::ComboBox Combo_filterMedium{&Group_tovikMeter, "Combo_filterMedium"};
    ui::Label Label_posFilterMedium{&Group_tovikMeter, "Label_posFilterMedium"};
    ui::Edit Edit1_positionFilterMedium{&Group_tovikMeter, "Edit1_positionFilterMedium"};
    ui::UpDown UD_filterMedium{&Group_tovikMeter, "UD_filterMedium", &Edit1_positionFilterMedium, 1, 8};
    ui::Button BitBtn46{&Group_tovikMeter, "BitBtn46"};  // writes the medium filter entry
    ui::Button BitBtn48{&Group_tovikMeter, "BitBtn48"};  // reads the medium filter
    ui::Label Label_filters{&Group_tovikMeter, "Label_filters"};
    // The grid has two columns and nine rows. With row 0 left for headings, filter position n fits
    // in row n: position 1 in row 1 and position 8 in row 8, the last one.
    ui::StringGrid Grid_filters{&Group_tovikMeter, "Grid_filters", 2, 9};

    // ---- page 4, the readings history: its meters, and the chosen one's readings as a plot and a table
    ui::Label Label_history_meters{&TabSheet4, "Label_history_meters"};
    // The heading list also fixes the number of columns. Its five entries line up by index with
    // kHistoryMeterWidths, so "ID" goes with 90 and "Last reading" with 150. A column added or
    // moved here needs the same change there.
    ui::DataGrid Grid_history_meters{&TabSheet4, "Grid_history_meters",
                                     {"ID", "Mfr.", "Medium", "Readings", "Last reading"}};
    ui::Button Butt_history_refresh{&TabSheet4, "Butt_history_refresh"};
    ui::Label Label_history_readings{&TabSheet4, "Label_history_readings"};
    // The six headings pair by index with kHistoryReadingWidths, from "Time" at 150 to "Address"
    // at 70. Keep the two lists the same length and in the same order.
    ui::DataGrid Grid_history_readings{&TabSheet4, "Grid_history_readings",
                                       {"Time", "Value", "Unit", "Status", "Link", "Address"}};
    ui::Button Butt_history_export{&TabSheet4, "Butt_history_export"};
    ui::Button Butt_history_delete{&TabSheet4, "Butt_history_delete"};
    ui::Label Label_history_series{&TabSheet4, "Label_history_series"};
    ui::ComboBox Combo_history_series{&TabSheet4, "Combo_history_series"};
    ui::Button Butt_history_zoom{&TabSheet4, "Butt_history_zoom"};  // "Whole plot"
    ui::TimeChart Chart_history{&TabSheet4, "Chart_history"};

    // ---- page 5, wireless receiver RVN-Q: its settings
    ui::GroupBox Group_rvnSettings{&TabSheet5, "Group_rvnSettings"};
    ui::Button BitBtn34{&Group_rvnSettings, "BitBtn34"};  // "Date"
    ui::Button BitBtn35{&Group_rvnSettings, "BitBtn35"};  // "Time"
    ui::Label Label_wreadout{&Group_rvnSettings, "Label_wreadout"};
    ui::Edit Edit_wreadout{&Group_rvnSettings, "Edit_wreadout"};
    ui::UpDown UD_wreadout{&Group_rvnSettings, "UD_wreadout", &Edit_wreadout, 1, 240};
    // The numbers of the plain buttons in this group do not follow their order: Button5 is
    // declared before Button2, Button3 and Button4. Use the place in the group, not the number, to
    // find the right one when wiring a handler.
    ui::Button Button5{&Group_rvnSettings, "Button5"};
    ui::Label Label_wmode{&Group_rvnSettings, "Label_wmode"};
    ui::ComboBox Combo_wmode{&Group_rvnSettings, "Combo_wmode"};
    ui::Button Button2{&Group_rvnSettings, "Button2"};
    ui::Label Label_wtype{&Group_rvnSettings, "Label_wtype"};
    ui::ComboBox Combo_wtype{&Group_rvnSettings, "Combo_wtype"};
    ui::Button Button3{&Group_rvnSettings, "Button3"};
    ui::Label Label_wwrk{&Group_rvnSettings, "Label_wwrk"};
    ui::ComboBox Combo_wwrk{&Group_rvnSettings, "Combo_wwrk"};
    ui::Button Button4{&Group_rvnSettings, "Button4"};
    ui::ComboBox Combo_rvnOnOff{&Group_rvnSettings, "Combo_rvnOnOff"};
    ui::CheckBox Check_rssi{&Group_rvnSettings, "Check_rssi"};
    ui::Button BitBtn33{&Group_rvnSettings, "BitBtn33"};
    ui::Button BitBtn36{&Group_rvnSettings, "BitBtn36"};  // "Info"
    ui::Button BitBtn37{&Group_rvnSettings, "BitBtn37"};  // "wm-bus"

    // ---- page 5: acquisition and the wireless table
    ui::Button BitBtn26{&TabSheet5, "BitBtn26"};  // "Acquire RF meters", "Stop acquire" while it runs
    ui::CheckBox Check_wMbusExists{&TabSheet5, "Check_wMbusExists"};
    ui::Button BitBtn38{&TabSheet5, "BitBtn38"};  // "Get from m-bus table"
    // Hidden; the context menu's items do what they did.
    ui::Button BitBtn23{&TabSheet5, "BitBtn23"};
    ui::Button BitBtn24{&TabSheet5, "BitBtn24"};
    ui::Button BitBtn25{&TabSheet5, "BitBtn25"};
    ui::Button BitBtn27{&TabSheet5, "BitBtn27"};
    ui::Button BitBtn28{&TabSheet5, "BitBtn28"};
    // Ten columns, matching the ten entries of kWirelessColumnWidths. Row marks for this table
    // live in MainState::wirelessRowSelected, apart from those of the meter table, so row 5 can be
    // marked in one table and not in the other. The marked() and setMarked() helpers work on the
    // meter table's marks only.
    ui::StringGrid Grid_rvn{&TabSheet5, "Grid_rvn", 10, 2};

    // ---- page 5: programming the receiver
    ui::GroupBox Group_rvnProgramming{&TabSheet5, "Group_rvnProgramming"};
    ui::CheckBox CheckBox1{&Group_rvnProgramming, "CheckBox1"};   // "Activate selected"
    ui::CheckBox CheckBox2{&Group_rvnProgramming, "CheckBox2"};   // "Save unit"
    ui::CheckBox Check_bind{&Group_rvnProgramming, "Check_bind"}; // "Save AES-128 key"
    ui::CheckBox CheckBox3{&Group_rvnProgramming, "CheckBox3"};   // "Delete selected"
    ui::RadioButton Radio_mainID{&Group_rvnProgramming, "Radio_mainID"};
    ui::RadioButton Radio_auxID{&Group_rvnProgramming, "Radio_auxID"};
    ui::Button BitBtn29{&Group_rvnProgramming, "BitBtn29"};  // "Program RVN-Q", "Stop programming"

    // This group is a sibling of Group_rvnProgramming on the page, not nested in it, so hiding or
    // moving one group's box has to be repeated for the other if both are meant to change.
    ui::GroupBox Group_rvnKey{&TabSheet5, "Group_rvnKey"};
    ui::CheckBox Check_master_key{&Group_rvnKey, "Check_master_key"};
    // The primary/ID pair and the ASCII/hex pair are check boxes, so nothing in their type makes
    // one choice clear the other. Where just one of a pair may be set, the handlers have to keep
    // it so.
    ui::CheckBox Check_encr_primary{&Group_rvnKey, "Check_encr_primary"};
    ui::CheckBox Check_encr_id{&Group_rvnKey, "Check_encr_id"};
    ui::CheckBox Check_encr_ascii{&Group_rvnKey, "Check_encr_ascii"};
    ui::CheckBox Check_encr_hex{&Group_rvnKey, "Check_encr_hex"};
    ui::Edit Edit_encryption{&Group_rvnKey, "Edit_encryption"};
    ui::Label Label45{&Group_rvnKey, "Label45"};
    ui::Label Label46{&Group_rvnKey, "Label46"};
    ui::Button BitBtn32{&Group_rvnKey, "BitBtn32"};  // "Save in RVN"
    ui::Button BitBtn30{&Group_rvnKey, "BitBtn30"};  // "Bind selected"
    ui::Button BitBtn31{&Group_rvnKey, "BitBtn31"};  // "De-bind selected"

    // ---- context menu of the wireless table
    ui::PopupMenu ContextMenuRVN{this, "ContextMenuRVN"};
    // The popup menu belongs to the form, not to Grid_rvn, and these declarations do not link it
    // to the table. Its entries take the menu's address as parent, just as main menu entries do.
    ui::MenuItem SelectAll1{&ContextMenuRVN, "SelectAll1", "Select All"};
    ui::MenuItem DeselectAll1{&ContextMenuRVN, "DeselectAll1", "Deselect All"};
    ui::MenuItem Addrow1{&ContextMenuRVN, "Addrow1", "Add row"};
    ui::MenuItem DeleteRow1{&ContextMenuRVN, "DeleteRow1", "Delete Row"};
    ui::MenuItem ClearTable1{&ContextMenuRVN, "ClearTable1", "Clear Table"};
    ui::MenuItem Export1{&ContextMenuRVN, "Export1", "Export"};
    ui::MenuItem Import1{&ContextMenuRVN, "Import1", "Import"};
    ui::MenuItem DecodeTelegram1{&ContextMenuRVN, "DecodeTelegram1", "Decode telegram"};

    // ---- context menu of the meter table
    ui::PopupMenu ContextMenuMbus{this, "ContextMenuMbus"};
    ui::MenuItem Readselected1{&ContextMenuMbus, "Readselected1", "Read selected"};
    ui::MenuItem Readallmeters1{&ContextMenuMbus, "Readallmeters1", "Read all meters"};
    // The optional fourth argument is the shortcut text. Seven entries of this menu have one (F1,
    // F2, F3, Del, Ctrl+S, Ctrl+L and Ctrl+A) and no two are alike, so check that list before
    // giving a key to a new entry.
    ui::MenuItem Fullread1{&ContextMenuMbus, "Fullread1", "Full read", "F1"};
    ui::MenuItem Celartable1{&ContextMenuMbus, "Celartable1", "Clear table"};
    ui::MenuItem SaveExport1{&ContextMenuMbus, "SaveExport1", "Save/Export", "Ctrl+S"};
    ui::MenuItem Importfile1{&ContextMenuMbus, "Importfile1", "Import file", "Ctrl+L"};
    ui::MenuItem Deleteselectedrow1{&ContextMenuMbus, "Deleteselectedrow1", "Delete selected row", "Del"};
    ui::MenuItem Addrowintable1{&ContextMenuMbus, "Addrowintable1", "Add row in table"};
    ui::MenuItem AddIDinTovik1{&ContextMenuMbus, "AddIDinTovik1", "Add IDs in Tovik", "F2"};
    ui::MenuItem DeleteIDinTovik1{&ContextMenuMbus, "DeleteIDinTovik1", "Delete IDs in Tovik", "F3"};
    ui::MenuItem SetAESkey1{&ContextMenuMbus, "SetAESkey1", "Set AES key", "Ctrl+A"};
    ui::MenuItem EnterAES128key1{&ContextMenuMbus, "EnterAES128key1", "Enter AES-128 key"};
    ui::MenuItem ReadAESkey1{&ContextMenuMbus, "ReadAESkey1", "Read AES key"};
    ui::MenuItem CompareTovik1{&ContextMenuMbus, "CompareTovik1", "Compare with Tovik"};

    // ---- event log panel
    ui::Panel Panel_log{this, "Panel_log"};
    // The log text is held here, and kLogLines below sets how many lines of it are kept: 10,000.
    ui::Memo Memo_current{&Panel_log, "Memo_current"};
    ui::Button BitBtn5{&Panel_log, "BitBtn5"};
    ui::Button BitBtn6{&Panel_log, "BitBtn6"};
    ui::Button BitBtn7{&Panel_log, "BitBtn7"};

    ui::ProgressBar ProgressBar1{this, "ProgressBar1"};  // below the log, hidden when idle

    ui::StatusBar StatusBar1{this, "StatusBar1", {150, 400, 50}};

    // ---- timers
    ui::Timer Timer_respond{this, "Timer_respond", scheduler, 500};
    // The 500 given to this and the other reply timers is only a starting interval in
    // milliseconds, equal to the first value of MainState::timeoutCopy. Since replyTimers() hands
    // these timers out to follow the response timeout, the interval in force later may differ from
    // the one written here.
    ui::Timer Timer_secondary{this, "Timer_secondary", scheduler, 500};
    ui::Timer Timer_readall{this, "Timer_readall", scheduler, 500};
    ui::Timer Timer_free_command{this, "Timer_free_command", scheduler, 500};
    // The work done on a tick depends on MainState::timerSetMode, so the mode has to be set before
    // the timer is started.
    ui::Timer Timer_set{this, "Timer_set", scheduler, 500};
    ui::Timer Timer_rvn{this, "Timer_rvn", scheduler, 500};
    ui::Timer Timer_acquire{this, "Timer_acquire", scheduler, 500};
    ui::Timer Timer_filterRVN{this, "Timer_filterRVN", scheduler, 500};
    // This interval is 10000 ms, or ten seconds. The timer is left out of replyTimers(), so a
    // change of the response timeout does not alter its pace.
    ui::Timer Timer_keepAlive{this, "Timer_keepAlive", scheduler, 10000};
    // 600000 ms is ten minutes. Like the keep-alive timer, it is not one of the reply timers; were
    // it added to that list, its interval would shrink to the response timeout, at most 30
    // seconds.
    ui::Timer Timer_close_socket{this, "Timer_close_socket", scheduler, 600000};
    // It starts at 500 ms like the reply timers but is not in replyTimers(), so a new response
    // timeout applied through that list does not reach it.
    ui::Timer Timer_auto_address{this, "Timer_auto_address", scheduler, 500};
    ui::Timer Timer_readTovik{this, "Timer_readTovik", scheduler, 500};
    ui::Timer Timer_activateRVNAll{this, "Timer_activateRVNAll", scheduler, 500};
    ui::Timer Timer_readMetersTovik{this, "Timer_readMetersTovik", scheduler, 500};
    ui::Timer Timer_readAESKey{this, "Timer_readAESKey", scheduler, 500};
    ui::Timer Timer_sendallAES{this, "Timer_sendallAES", scheduler, 500};

    // The reply timers that follow the response timeout.
    std::array<ui::Timer*, 13> replyTimers() {
        // Thirteen of the form's sixteen timers are listed; the keep-alive, socket-closing and
        // auto-address timers are left out. The array is returned by value, but its pointers refer
        // to members, so they are valid only while the form exists. When a reply timer is added,
        // raise the size as well as the list: too many entries fail to compile, while a size
        // larger than the list leaves null pointers at the end for callers to trip over.
        return {&Timer_respond,   &Timer_secondary,      &Timer_readall,         &Timer_free_command,
                &Timer_set,       &Timer_rvn,            &Timer_acquire,         &Timer_filterRVN,
                &Timer_readTovik, &Timer_activateRVNAll, &Timer_readMetersTovik, &Timer_readAESKey,
                &Timer_sendallAES};
    }

    // The meter table's fixed columns and their widths.
    static constexpr int kMeterColumns = 12;
    // Index i is the width of column i, so 330 belongs to column 2, the widest. The size comes
    // from kMeterColumns, which must be declared first. If that constant grows and no width is
    // added, the new column silently gets 0; if it shrinks, the surplus widths stop the build.
    static constexpr std::array<int, kMeterColumns> kMeterColumnWidths{101, 58, 330, 59, 120, 68,
                                                                       100, 113, 103, 99, 111, 142};
    // Rows 1..kMaxMeterRows of the meter and wireless tables hold meters (row 0 is the headings).
    static constexpr int kMaxMeterRows = 128;
    // Lines the event log keeps.
    static constexpr std::size_t kLogLines = 10'000;

    // The wireless table's column widths: the designed ones, widened where the grids' font and
    // the mark box would cut an ID, a heading or a medium name.
    static constexpr std::array<int, 10> kWirelessColumnWidths{112, 60, 60, 80, 72, 96, 130, 115, 510, 190};
    // The readings history's tables.
    static constexpr std::array<int, 5> kHistoryMeterWidths{90, 84, 90, 64, 150};
    // One width for each heading of Grid_history_readings, in the same order; together they come
    // to 552.
    static constexpr std::array<int, 6> kHistoryReadingWidths{150, 100, 56, 56, 120, 70};
};

}  // namespace forms
