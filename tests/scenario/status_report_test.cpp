// The status bar says what an action did: the rows or lines a file got, the meters a scan or a
// search found and in what time. The event log's own lines stay as they are.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_fixture.h"

namespace {

using scenario::BusProgram;

std::string reportPanel(BusProgram& p) {
    return p.form().StatusBar1.panelText(1);
}

bool logMentions(BusProgram& p, const std::string& text) {
    return std::any_of(p.log().begin(), p.log().end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(StatusReport, AScanAndASearchSayHowManyMetersTheyFoundInWhatTime) {
    BusProgram p;
    p.meter(12, "11111111");
    p.meter(15, "22222222");
    p.startLoggedIn();
    const std::int64_t start = p.world.platform().scheduler().elapsedMs();
    p.scan(10, 20);
    ASSERT_TRUE(p.runToEnd());
    const std::int64_t tenths = (p.world.platform().scheduler().elapsedMs() - start + 50) / 100;
    EXPECT_EQ(reportPanel(p),
              "2 meters found in " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s");
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM1 is closed");
    EXPECT_FALSE(logMentions(p, "found in"));

    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(reportPanel(p).rfind("2 meters found in ", 0), 0u) << reportPanel(p);
    EXPECT_FALSE(logMentions(p, "found in"));

    // One meter, in Italian; a scan the user stops says what it found so far.
    p.form().Italian1.userClick();
    p.scan(12, 12);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(reportPanel(p).rfind("1 contatore trovato in ", 0), 0u) << reportPanel(p);
    p.scan(0, 11);
    p.form().Butt_find_primary.userClick();  // "Stop"
    EXPECT_EQ(reportPanel(p).rfind("0 contatori trovati in ", 0), 0u) << reportPanel(p);
}

TEST(StatusReport, ExportAndSaveLogSayWhatTheyWroteWhere) {
    BusProgram p;
    p.meter(12, "11111111");
    p.meter(15, "22222222");
    p.startLoggedIn();
    p.scan(12, 15);
    ASSERT_TRUE(p.runToEnd());
    const std::string table = p.world.programFolder() + "meters.csv";
    for (ui::MenuItem* save : {&p.form().Save1, &p.form().SaveExport1}) {
        p.form().StatusBar1.setPanelText(1, "");
        p.world.dialogs().answerFile(table);
        save->userClick();
        // The table's trailing empty row goes into the file too, but it is no meter.
        EXPECT_EQ(reportPanel(p), "2 rows written to " + table) << save->name();
    }

    const std::string log = p.world.programFolder() + "log.txt";
    const auto lines = p.log().size();
    p.world.dialogs().answerFile(log);
    p.form().BitBtn6.userClick();
    EXPECT_EQ(reportPanel(p), std::to_string(lines) + " lines written to " + log);
    EXPECT_EQ(p.log().size(), lines) << "the log gets no line of its own";

    // A file that cannot be written reports no rows.
    p.form().StatusBar1.setPanelText(1, "");
    p.world.dialogs().answerFile(p.world.programFolder() + "missing/folder/meters.csv");
    p.form().Butt_save_data.userClick();
    EXPECT_EQ(reportPanel(p), "");
}

}  // namespace
