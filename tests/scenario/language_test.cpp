// The two interface languages of the main window and the settings dialog.
#include <gtest/gtest.h>

#include "app/languages.h"
#include "program.h"

namespace {

// Compares the captions of the main window and the settings dialog with literals and with the rows
// of app::kMainCaptions and app::kMeterHeadings. The language comes from the settings file at
// start, so that file is written before startLoggedIn, or later from a click on Italian1 or
// English1, which changes the main window at once. The dialog takes the language only when it is
// activated, so its captions count after it has been opened through Settings1.
TEST(Language, StoredItalianStartsTheMainWindowInItalian) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nLanguage=2\r\n[Titles]\r\nCount=2\r\n");
    p.startLoggedIn();
    auto& f = p.form();
    EXPECT_TRUE(f.Italian1.checked());
    EXPECT_FALSE(f.English1.checked());
    EXPECT_EQ(f.Group_search.caption(), "   Scansione Rete   ");
    EXPECT_EQ(f.Butt_find_primary.caption(), "Trova");
    EXPECT_EQ(f.Butt_save_data.caption(), "Salva / Esporta");
    EXPECT_EQ(f.ools1.caption(), "Strumenti");
    EXPECT_EQ(f.English1.caption(), "English");
    EXPECT_EQ(f.Grid_bmeters.cell(3, 0), "Produttore ");
    EXPECT_EQ(f.Grid_bmeters.cell(6, 0), "Consumo ");
    EXPECT_EQ(f.Grid_bmeters.colCount(), 14);
    EXPECT_EQ(f.Grid_bmeters.cell(12, 0), "");  // extra columns have no heading
    EXPECT_EQ(f.Label13.caption(), "Imp. velocit\u00e0:");
    EXPECT_EQ(f.Grid_bmeters.cell(5, 0), "Unit\u00e0 ");

    EXPECT_EQ(p.settings().caption(), "Tovik -> Settings");  // until first shown
    f.Settings1.userClick();
    EXPECT_EQ(p.settings().caption(), "Impostazioni");
    EXPECT_EQ(p.settings().Label2.caption(), "Velocit\u00e0");
    EXPECT_EQ(p.settings().BitBtn1.caption(), "Applica");
}

// The program starts in English here, so Italian comes first: the click back to English then has
// real changes to make, and a control that only one direction reaches fails in one of the two
// loops.
TEST(Language, EveryCaptionOfTheTablesIsReplacedBothWays) {
    scenario::Program p;
    p.startLoggedIn();
    auto& f = p.form();
    f.Italian1.userClick();
    for (const auto& row : app::kMainCaptions) {
        // Stops the test on a missing control; the English loop below dereferences find() without
        // asking again.
        ASSERT_NE(f.find(row.control), nullptr) << row.control;
        EXPECT_EQ(f.find(row.control)->caption(), row.italian) << row.control;
    }
    EXPECT_EQ(p.main().state().languageCode, 2);
    f.English1.userClick();
    for (const auto& row : app::kMainCaptions) EXPECT_EQ(f.find(row.control)->caption(), row.english) << row.control;
    for (std::size_t c = 0; c < app::kMeterHeadings.size(); ++c)
        EXPECT_EQ(f.Grid_bmeters.cell(static_cast<int>(c), 0), app::kMeterHeadings[c].english);
    EXPECT_EQ(p.main().state().languageCode, 1);
}

// The windows skip a caption row whose control they lack; a misspelt name must fail here instead.
TEST(Language, EveryCaptionRowNamesAControlOfItsWindow) {
    scenario::Program p;
    p.startLoggedIn();
    ui::Form& settings = p.settings();
    for (const auto& row : app::kMainCaptions) EXPECT_NE(p.form().find(row.control), nullptr) << row.control;
    // A row may name the dialog itself, for its title; find() is asked only for the other rows.
    for (const auto& row : app::kSettingsCaptions)
        EXPECT_TRUE(row.control == settings.name() || settings.find(row.control) != nullptr) << row.control;
}

TEST(Language, AnOpenSettingsDialogChangesOnlyAtItsNextActivation) {
    scenario::Program p;
    p.startLoggedIn();
    p.form().Settings1.userClick();
    auto& s = p.settings();
    EXPECT_EQ(s.caption(), "Settings");
    p.form().Italian1.click();
    EXPECT_EQ(s.caption(), "Settings");
    EXPECT_EQ(s.BitBtn2.caption(), "Cancel");
    // The dialog has to close first, so that the second click on Settings1 activates it anew.
    s.BitBtn2.userClick();
    p.form().Settings1.userClick();
    EXPECT_EQ(s.caption(), "Impostazioni");
    EXPECT_EQ(s.BitBtn2.caption(), "Cancella");
    EXPECT_EQ(s.GroupBox1.caption(), "   Impostazioni seriale   ");
}

}  // namespace
