// Export, Clear table and Import through the main window's menus, as a technician does it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/meter_table.h"
#include "scenario/bus_fixture.h"
#include "scenario/program.h"

namespace scenario {
namespace {

// Saves the meter table to a file, clears it and opens the file again, and expects the same rows
// back. A file name is queued with answerFile() before each menu click, because the click asks for
// it at once. The second test gets its row from a simulated meter whose text holds separators, a
// line break and a formula, and so checks both the written file and the way back.
TEST(TableFileScenario, SaveClearAndOpenBringTheRowsBack) {
    Program p;
    p.writeSettings("[Misc]\r\nExportSeparator=,\r\nDecSeparator=\r\n");
    p.startLoggedIn();
    auto& grid = p.form().Grid_bmeters;
    grid.setCell(ops::kColId, 1, "11111111");
    grid.setCell(ops::kColAddress, 1, "5");
    grid.setCell(ops::kColValue, 1, "-3.5");
    // Three rows are the heading, the filled row and the empty one at the end; opening the file
    // has to bring back the same count.
    grid.setRowCount(3);
    const std::string file = p.world.programFolder() + "meters.csv";

    p.world.dialogs().answerFile(file);
    p.form().Save1.userClick();
    // An empty decimal separator setting falls back to the full stop.
    EXPECT_EQ(p.world.readFile(file).substr(0, 16), "11111111,5,,,-3.");

    p.form().Butt_clear_grid.userClick();
    // Proves the table is empty first, so that the rows found later can only come from the file.
    ASSERT_EQ(grid.cell(ops::kColId, 1), "");

    p.world.dialogs().answerFile(file);
    p.form().Open1.userClick();
    EXPECT_EQ(grid.cell(ops::kColId, 1), "11111111");
    EXPECT_EQ(grid.cell(ops::kColAddress, 1), "5");
    EXPECT_EQ(grid.cell(ops::kColValue, 1), "-3.5");
    EXPECT_EQ(grid.rowCount(), 3);
    const auto& dialogs = p.world.dialogs().fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].dialog.folder, p.world.programFolder());
}

// A meter's text value tries to forge a row and a formula in the exported file.
TEST(TableFileScenario, AMetersTextCannotForgeRowsOrFormulas) {
    BusProgram p;
    const std::string text = ";EVIL\r\n99999999;1;=1+1;";
    common::Bytes records = {0x0D, 0x13};  // variable length, volume
    // The length is sent as one byte. This text has 23 characters, so the byte is 0x17.
    records.push_back(static_cast<std::uint8_t>(text.size()));
    for (char c : text) records.push_back(static_cast<std::uint8_t>(c));
    p.bus().addMeter({.primary = 1, .id = "12345678", .reply = sim::rspUd(1, "12345678", "SIM", 1, 0x07, 0x11, 0x00, records)});
    p.startLoggedIn();
    p.scan(1, 1);
    ASSERT_TRUE(p.runToEnd());
    auto& grid = p.form().Grid_bmeters;
    ASSERT_EQ(grid.cell(ops::kColId, 1), "12345678");
    // The line break is turned into visible escapes as the reply enters the table, so no cell
    // holds a real one. The semicolons stay, and it is left to the export to quote them.
    EXPECT_EQ(grid.cell(ops::kColValue, 1), ";EVIL\\x0D\\x0A99999999;1;=1+1;");
    grid.setCell(ops::kColAesKey, 1, "=HYPERLINK(\"http://x\")");

    std::vector<std::vector<std::string>> before;
    for (int r = 1; r < grid.rowCount(); ++r) before.push_back(grid.rowTexts(r));
    const std::string file = p.world.programFolder() + "meters.csv";
    p.world.dialogs().answerFile(file);
    p.form().Save1.userClick();
    const std::string saved = p.world.readFile(file);
    // One line feed for each row below the heading; a line break let through from the text would
    // add another.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), grid.rowCount() - 1) << saved;
    EXPECT_EQ(saved.find("\n99999999"), std::string::npos) << saved;
    // A leading equals sign gets an apostrophe in front, so that a spreadsheet reads text and not
    // a formula. The quotes inside the field are doubled and the field is quoted as a whole.
    EXPECT_NE(saved.find(";\"'=HYPERLINK(\"\"http://x\"\")\";"), std::string::npos) << saved;

    p.form().Butt_clear_grid.userClick();
    p.world.dialogs().answerFile(file);
    p.form().Open1.userClick();
    std::vector<std::vector<std::string>> after;
    for (int r = 1; r < grid.rowCount(); ++r) after.push_back(grid.rowTexts(r));
    // Opening has to undo the apostrophe and the quoting exactly, or a saved table would change
    // with each round trip.
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace scenario
