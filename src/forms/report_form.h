#pragma once
// Controls of the detailed report window of full reads.
#include "platform/dialogs.h"
#include "ui/ui.h"

namespace forms {

class ReportForm : public ui::Form {
public:
    ReportForm() : ui::Form("FormFullMbus", "Detailed m-bus report") {
        stayOnTop = true;
        centredOverMain = true;
        minimiseMaximise = true;
        gridData.setVisible(false);
        Memo_export.setVisible(false);
        BitBtn1.setCaption("Clear");
        BitBtn2.setCaption("Save");
        BitBtn4.setCaption("Export CSV");
        BitBtn3.setCaption("Close");
    }
    // Read-only, both scroll bars, no word wrap.
    ui::Memo Memo_fullMbus{this, "Memo_fullMbus"};
    // The report rows for the CSV export; its last row is always the row being written.
    ui::StringGrid gridData{this, "gridData", 5, 2};
    // The CSV lines gathered before they are saved.
    ui::Memo Memo_export{this, "Memo_export"};
    ui::Button BitBtn1{this, "BitBtn1"};
    ui::Button BitBtn2{this, "BitBtn2"};
    ui::Button BitBtn4{this, "BitBtn4"};
    ui::Button BitBtn3{this, "BitBtn3"};
    // The save dialog keeps its folder and file name between runs, as a dialog component does.
    platform::FileDialog SaveDialog1{.owner = "FormFullMbus",
                                     .title = {},
                                     .folder = {},
                                     .fileName = {},
                                     .filter = "TXT files|*.txt",
                                     .defaultExt = "txt"};
};

}  // namespace forms
