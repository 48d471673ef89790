/*
 * Drives the report window through its buttons, with scripted dialogs and a folder on disk in
 * place of a user. Text lines and grid rows are filled separately: Save writes the text, Export
 * CSV writes the grid, and Clear empties both. A dialog answer has to be queued before the button
 * is clicked, because the click runs the whole action. The two file actions report failure
 * differently, Save by a line in the report text and Export by a message box, so the tests look at
 * both places.
 */
#include "app/report_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Dialogs whose save dialog cannot be shown, which no scripted answer can bring about.
class BrokenSaveDialogs : public sim::ScriptedDialogs {
public:
    // Throws in place of returning a name, which leads the export into its other error message.
    std::optional<std::string> saveFile(const platform::FileDialog&) override {
        throw std::runtime_error("no dialog");
    }
};

// Holds a window with its own separator box and data folder, so no settings form is needed. Order
// matters here: dataFolder is computed from world, and f refers to the form inside report, so each
// must follow what it uses.
class ReportWindowTest : public ::testing::Test {
protected:
    sim::World world;
    ui::Edit separator{nullptr, "Edit_export_separator"};
    std::string dataFolder = world.programFolder() + "data/";
    // The separator and the folder are fetched through callbacks at the time of use, which lets a
    // test change the separator between two exports.
    ReportWindow report{world.dialogs(), [this] { return separator.text(); }, [this] { return dataFolder; }};
    forms::ReportForm& f = report.form();

    ReportWindowTest() { separator.setText(";"); }

    // One meter as a full read writes it.
    void fullReadOfOneMeter() {
        report.addLines({"ID:12345678, Mfr: ABC, Main medium: Water", "Decoded at 10:30:15, 20.12.2026", ""});
        // Rows are given with four cells or none, while the grid has five columns; the remaining
        // cells stay blank.
        report.addRows({{"ID:12345678", "Mfr:ABC", "Main medium: Water",
                         "Access Counter: 85, Status: 00, Model: Unknown"},
                        {"Instantenous value ", "12.345", "m3", ""},
                        {"Decoded at 10:30:15, 20.12.2026", "", "", ""},
                        {}});
    }
};

TEST_F(ReportWindowTest, StartsHiddenWithTheCaptionsAndAnEmptyGrid) {
    EXPECT_EQ(f.caption(), "Detailed m-bus report");
    EXPECT_FALSE(f.visible());
    EXPECT_TRUE(f.stayOnTop);
    EXPECT_FALSE(f.gridData.visible());
    EXPECT_FALSE(f.Memo_export.visible());
    EXPECT_EQ(f.gridData.colCount(), 5);
    // The headings and one empty row; this is also the state that Clear returns to.
    EXPECT_EQ(f.gridData.rowCount(), 2);
    EXPECT_EQ(f.BitBtn1.caption(), "Clear");
    EXPECT_EQ(f.BitBtn2.caption(), "Save");
    EXPECT_EQ(f.BitBtn4.caption(), "Export CSV");
    EXPECT_EQ(f.BitBtn3.caption(), "Close");
}

TEST_F(ReportWindowTest, ClearEmptiesTextAndGrid) {
    fullReadOfOneMeter();
    // Headings, the four rows of the meter and the empty last row make 6.
    ASSERT_EQ(f.gridData.rowCount(), 6);
    f.BitBtn1.userClick();
    EXPECT_THAT(f.Memo_fullMbus.lines(), IsEmpty());
    EXPECT_EQ(f.gridData.rowCount(), 2);
    EXPECT_EQ(f.gridData.rowTexts(1), std::vector<std::string>(5));
    // Rows written after a Clear start again at row 1.
    report.addRows({{"a", "b", "c", "d"}});
    // The new row fills the empty row 1 and does not land below it.
    EXPECT_THAT(f.gridData.rowTexts(1), ElementsAre("a", "b", "c", "d", ""));
}

TEST_F(ReportWindowTest, SaveWritesTheReportTextToTheChosenFile) {
    fullReadOfOneMeter();
    world.dialogs().answerFile(world.path("report.txt"));
    f.BitBtn2.userClick();
    // Every line ends in CR LF, the blank one that closes the meter included.
    EXPECT_EQ(world.readFile("report.txt"),
              "ID:12345678, Mfr: ABC, Main medium: Water\r\nDecoded at 10:30:15, 20.12.2026\r\n\r\n");
    ASSERT_EQ(world.dialogs().fileDialogs().size(), 1u);
    const platform::FileDialog& shown = world.dialogs().fileDialogs()[0].dialog;
    EXPECT_TRUE(world.dialogs().fileDialogs()[0].save);
    EXPECT_EQ(shown.filter, "TXT files|*.txt");
    EXPECT_EQ(shown.defaultExt, "txt");
}

// There are two ways to back out: the dialog is cancelled, or it returns an empty name. Both must
// count as no choice, not as a failure.
TEST_F(ReportWindowTest, SaveCancelledWritesNothing) {
    fullReadOfOneMeter();
    world.dialogs().cancelFile();
    f.BitBtn2.userClick();
    world.dialogs().answerFile("");
    f.BitBtn2.userClick();
    // A failed save would have added a fourth line to the text.
    EXPECT_EQ(f.Memo_fullMbus.lines().size(), 3u);
    EXPECT_THAT(world.dialogs().shown(), IsEmpty());
}

TEST_F(ReportWindowTest, SaveFailureIsReportedInTheReportText) {
    fullReadOfOneMeter();
    // The folder does not exist, so the file cannot be created there.
    world.dialogs().answerFile(world.path("missing-folder/report.txt"));
    f.BitBtn2.userClick();
    ASSERT_EQ(f.Memo_fullMbus.lines().size(), 4u);
    // Only the start is compared, as the rest of the message depends on the system.
    EXPECT_THAT(f.Memo_fullMbus.lines().back(), ::testing::StartsWith("Exception saving to file - "));
    EXPECT_THAT(world.dialogs().shown(), IsEmpty());
}

// Each of the five cells is followed by a separator, the last one too, so a row always has five of
// them: a value row with three filled cells ends in three separators.
TEST_F(ReportWindowTest, ExportWritesEveryRowWithTheSeparatorInForce) {
    // An emptied separator box falls back to the default one.
    for (const auto& [setting, sep] :
         std::vector<std::pair<std::string, std::string>>{{";", ";"}, {",", ","}, {"", ";"}}) {
        SCOPED_TRACE("separator '" + setting + "'");
        // The window is reused in every pass; without this the rows of earlier passes would be
        // exported again.
        report.BitBtn1Click();
        separator.setText(setting);
        report.addRows({{"Instantenous value ", "1.000", "m3", ""}});  // an ordinary read before
        fullReadOfOneMeter();
        world.dialogs().answerFile(world.path("meters_data.csv"));
        f.BitBtn4.userClick();

        const std::string s = sep;
        // Six lines: the ordinary read, the four rows of the meter, whose last is blank, and the
        // grid's empty last row. The headings are not exported.
        EXPECT_EQ(world.readFile("meters_data.csv"),
                  "Instantenous value " + s + "1.000" + s + "m3" + s + s + s + "\r\n" +       //
                      "ID:12345678" + s + "Mfr:ABC" + s + "Main medium: Water" + s +          //
                      "Access Counter: 85, Status: 00, Model: Unknown" + s + s + "\r\n" +     //
                      "Instantenous value " + s + "12.345" + s + "m3" + s + s + s + "\r\n" +  //
                      "Decoded at 10:30:15, 20.12.2026" + s + s + s + s + s + "\r\n" +        //
                      s + s + s + s + s + "\r\n" +                                            //
                      s + s + s + s + s + "\r\n");
        // The hidden export memo holds the same six lines that went into the file.
        EXPECT_EQ(f.Memo_export.lines().size(), 6u);
        EXPECT_THAT(world.dialogs().shown(), IsEmpty());
    }
    const platform::FileDialog& shown = world.dialogs().fileDialogs().back().dialog;
    // The dialog opens in the data folder with a name already filled in.
    EXPECT_EQ(shown.folder, dataFolder);
    EXPECT_EQ(shown.fileName, "meters_data.csv");
}

// The empty last row is exported like any other, so a report without data gives five separators
// and not an empty file.
TEST_F(ReportWindowTest, ExportOfAnEmptyReportIsOneLineOfSeparators) {
    for (bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "after Clear" : "at start");
        if (cleared) {
            fullReadOfOneMeter();
            f.BitBtn1.userClick();
        }
        world.dialogs().answerFile(world.path("empty.csv"));
        f.BitBtn4.userClick();
        EXPECT_EQ(world.readFile("empty.csv"), ";;;;;\r\n");
    }
}

TEST_F(ReportWindowTest, ExportCancelledWritesNothing) {
    fullReadOfOneMeter();
    world.dialogs().cancelFile();
    f.BitBtn4.userClick();
    // The name checked is the one the dialog suggests, so a file written there despite the cancel
    // would be noticed.
    EXPECT_FALSE(world.fileExists("meters_data.csv"));
    EXPECT_THAT(world.dialogs().shown(), IsEmpty());
}

// A file name was chosen but cannot be written to. This gives the box about missing rights, unlike
// a dialog that fails before there is a name.
TEST_F(ReportWindowTest, ExportWriteFailureShowsTheNoRightsBox) {
    fullReadOfOneMeter();
    world.dialogs().answerFile(world.path("missing-folder/meters_data.csv"));
    f.BitBtn4.userClick();
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    const platform::MessageBox& box = world.dialogs().last();
    EXPECT_EQ(box.text, "File cannot be written, no rights!\nContact administrator.");
    EXPECT_EQ(box.caption, "Error saving file");
    EXPECT_EQ(box.icon, platform::Icon::Error);
}

TEST_F(ReportWindowTest, ExportWithoutADialogShowsTheCannotOpenBox) {
    BrokenSaveDialogs dialogs;
    // A second window is needed because the dialogs are passed in at construction; the fixture's
    // own window keeps the scripted ones.
    ReportWindow broken{dialogs, [this] { return separator.text(); }, [this] { return dataFolder; }};
    broken.form().BitBtn4.userClick();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.last().text, "File cannot be written or open!\nContact administrator.");
    EXPECT_EQ(dialogs.last().caption, "Error saving file");
    EXPECT_EQ(dialogs.last().icon, platform::Icon::Error);
}

// Closing only hides the form: the three text lines and all six grid rows are there when it is
// shown again.
TEST_F(ReportWindowTest, CloseHidesTheWindowAndKeepsItsContents) {
    fullReadOfOneMeter();
    report.showReport();
    EXPECT_TRUE(f.visible());
    f.BitBtn3.userClick();
    EXPECT_FALSE(f.visible());
    EXPECT_EQ(f.Memo_fullMbus.lines().size(), 3u);
    EXPECT_EQ(f.gridData.rowCount(), 6);
}

}  // namespace
}  // namespace app
