/*
 * Drives the CSV export and import of the meter table through the form's two buttons, with
 * simulated dialogs and real files. A test queues the answer to the file dialog, clicks, and then
 * checks the file's bytes, the grid, the message shown or the log. The separator and decimal sign
 * come from the settings form, so a test changes them there before it clicks. Besides the file
 * format, the tests pin down what stays in the table after a failure and the limits on rows,
 * separators and memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/meter_csv_handlers.h"
#include "app/table_fixture.h"
#include "operations/meter_csv.h"

namespace app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class MeterCsvTest : public TableTest {
protected:
    forms::SettingsForm settings;
    // Members are built in the order of their declaration, so settings must stand before the
    // handlers that are given it.
    MeterCsv files{table, state, settings, world.dialogs(), world.locale(), log};
    std::string path = world.programFolder() + "meters_data.csv";

    MeterCsvTest() {
        settings.Edit_export_separator.setText(";");
        settings.Edit_decimal.setText(".");
    }
    std::string fileText(const std::string& p) { return readTextFile(p).value_or("<unreadable>"); }
    void writeFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void exportTo(const std::string& p) {
        // The answer has to be queued before the click, because the click itself runs the dialog.
        world.dialogs().answerFile(p);
        form.Butt_save_data.userClick();
    }
    void importFrom(const std::string& p) {
        world.dialogs().answerFile(p);
        form.Butt_load_data.userClick();
    }
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> out;
        // Starts at 1 to leave out the header row.
        for (int r = 1; r < grid.rowCount(); ++r) out.push_back(grid.rowTexts(r));
        return out;
    }
};

// A field is closed by a separator, the last one included, so 12 columns give 12 semicolons even
// for the empty row. The decimal sign is replaced in the file alone: 12.5 is written as 12,5 while
// the grid keeps 12.5.
TEST_F(MeterCsvTest, ExportWritesEveryRowAndKeepsTheTable) {
    setRows({{"11111111", "5"}, {"22222222", "6"}});
    grid.setCell(kColValue, 1, "12.5");
    grid.setCell(kColValue, 2, "-3.0");
    grid.setRowCount(4);  // the trailing empty row
    settings.Edit_decimal.setText(",");
    exportTo(path);

    const std::string semis(12, ';');
    EXPECT_EQ(fileText(path), "11111111;5;;;12,5;;;;;;;;\r\n22222222;6;;;-3,0;;;;;;;;\r\n" + semis + "\r\n");
    EXPECT_EQ(grid.cell(kColValue, 1), "12.5");
    EXPECT_EQ(grid.cell(kColValue, 2), "-3.0");
    const auto& dialog = world.dialogs().fileDialogs().at(0);
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.dialog.fileName, "meters_data.csv");
    EXPECT_EQ(dialog.dialog.folder, state.dataFolder);
    EXPECT_EQ(dialog.dialog.filter, "CSV files|*.csv|TXT files|*.txt");
    EXPECT_EQ(dialog.dialog.defaultExt, "csv");
    // The file carries AES keys in clear.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MeterCsvTest, RoundTripKeepsEveryCell) {
    state.extraColumns = 2;
    table.setupColumns();
    setRows({{"11111111", "5"}, {"2222FFFF", ""}});
    for (int c = 2; c < grid.colCount(); ++c) {
        grid.setCell(c, 1, "c" + std::to_string(c));
        grid.setCell(c, 2, c == kColAesKey ? "00CF3BA3E3CC6CC2887CA4115725F521" : "");
    }
    grid.setCell(kColValue, 1, "-0.125");
    grid.setRowCount(4);
    const auto before = rows();
    exportTo(path);
    // Without this change the comparison would also pass if the import did nothing.
    grid.setCell(kColId, 1, "changed");
    importFrom(path);
    EXPECT_EQ(rows(), before);
    EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(MeterCsvTest, ExportFailures) {
    setRows({{"11111111", "5"}});
    exportTo(world.programFolder() + "no-such-folder/x.csv");
    EXPECT_EQ(world.dialogs().last().text, "File cannot be written, no rights!\nContact administrator.");
    EXPECT_EQ(world.dialogs().last().caption, "Error saving file");
    EXPECT_EQ(world.dialogs().last().icon, platform::Icon::Error);
    world.dialogs().cancelFile();
    form.Butt_save_data.userClick();
    // The one message is that of the failed export; cancelling the dialog adds none.
    EXPECT_EQ(world.dialogs().shown().size(), 1u);
}

TEST_F(MeterCsvTest, UnreadableFileLeavesTheTableAsItWas) {
    setRows({{"11111111", "5"}});
    grid.setCell(kColAesKey, 1, "00CF3BA3E3CC6CC2887CA4115725F521");
    const auto before = rows();
    // The second path is a folder. On Linux a folder can be opened for reading and fails at the
    // first read, so checking the open alone would not catch it.
    for (const std::string& bad : {world.programFolder() + "missing.csv", world.programFolder()}) {
        importFrom(bad);
        EXPECT_EQ(world.dialogs().last().text, "You chose wrong file for import!\nContact administrator!")
            << bad;
        EXPECT_EQ(world.dialogs().last().caption, "File Error");
        EXPECT_EQ(world.dialogs().last().icon, platform::Icon::Warning);
        EXPECT_EQ(rows(), before) << bad;
    }
    world.dialogs().cancelFile();
    form.Butt_load_data.userClick();
    EXPECT_EQ(rows(), before);
}

TEST_F(MeterCsvTest, ImportReadsFieldsIntoColumns) {
    setRows({{"old", "1"}});
    // A field counts once a separator closes it. The second line has none after the 7, so its ID
    // is stored and its address stays empty.
    writeFile("11111111;5;\r\n33333333;7\r\n");
    importFrom(path);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cell(kColId, 1), "11111111");
    EXPECT_EQ(grid.cell(kColAddress, 1), "5");
    EXPECT_EQ(grid.cell(kColId, 2), "33333333");
    EXPECT_EQ(grid.cell(kColAddress, 2), "");
    const auto& dialog = world.dialogs().fileDialogs().at(0);
    EXPECT_FALSE(dialog.save);
    EXPECT_EQ(dialog.dialog.filter, "CSV|*.csv|TXT|*.txt");
}

// A separator of two characters matches nowhere, so no field is ever closed: both lines give a
// row, and the rows are empty.
TEST_F(MeterCsvTest, DoubleSeparatorNeverSplits) {
    settings.Edit_export_separator.setText(";;");
    writeFile("11111111;;5;;\r\n22222222;;6;;\r\n");
    importFrom(path);
    ASSERT_EQ(grid.rowCount(), 3);
    for (int r = 1; r < 3; ++r)
        for (int c = 0; c < grid.colCount(); ++c) EXPECT_EQ(grid.cell(c, r), "") << c << "," << r;
}

TEST_F(MeterCsvTest, TwoHundredLinesGive126RowsAndOneLogLine) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += std::to_string(10000000 + i) + ";" + std::to_string(i % 250) + ";\r\n";
    writeFile(text);
    importFrom(path);
    // 126 data rows plus the header. The last row kept comes from i = 125, which gives the ID
    // 10000125, and 200 - 126 leaves the 74 lines reported in the log.
    EXPECT_EQ(grid.rowCount(), 127);
    EXPECT_EQ(grid.cell(kColId, 126), "10000125");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr("74 more lines"));
}

TEST_F(MeterCsvTest, LineWithTwentySeparatorsStopsTheImport) {
    // The second line has 19 separators and is accepted as an empty row. The third has 1 + 19 = 20
    // and is refused, so the fourth is never reached.
    writeFile("11111111;5;\r\n" + std::string(19, ';') + "\r\n22222222;" + std::string(19, ';') +
              "\r\n33333333;\r\n");
    importFrom(path);
    EXPECT_EQ(world.dialogs().last().text,
              "You are trying to import too many data!!!\nCorrect csv file and try again!");
    // Rows read so far stay, with the trailing empty row; the refused line is not written.
    ASSERT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.cell(kColId, 1), "11111111");
    EXPECT_EQ(grid.cell(kColId, 3), "");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVIKSET_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The inner condition is nested because a compiler without __has_feature could not parse the call,
// even behind a defined() check in the same condition.
#define TOVIKSET_SANITIZED 1
#endif
#endif

// 20 MB of empty lines, read with 64 MB of address space to spare (a child process holds the
// limit): the import keeps only the rows the table can take, and an allocation failure could not
// have cleared the table before the whole file was read.
TEST_F(MeterCsvTest, AHugeFileOfEmptyLinesCostsOnlyTheRowsItGives) {
#ifdef TOVIKSET_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    // One std::string per line would need about 640 MB at the 32 bytes it takes in 64-bit
    // libstdc++, ten times the memory left. The file is written before the limit is set.
    writeFile(std::string(20'000'000, '\n'));
    // The ID lets the child tell an import that replaced the table from one that left it alone.
    setRows({{"11111111", "5"}});
    const auto importWithLittleMemory = [&] {
        // The first number in statm is the size of the whole address space in pages. The limit is
        // built on it because RLIMIT_AS counts what is already mapped, not just new allocations.
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        rlimit limit{};
        limit.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64ull << 20);
        limit.rlim_max = RLIM_INFINITY;
        setrlimit(RLIMIT_AS, &limit);
        importFrom(path);
        // 20,000,000 lines less the 126 rows kept gives the 19,999,874 in the log line.
        const bool whole = grid.rowCount() == 127 && grid.cell(kColId, 1).empty() && log.lines.size() == 1 &&
                           log.lines[0].find("19999874 more lines") != std::string::npos;
        // A failed expectation in the child would not reach the parent, so the result travels as
        // the exit code.
        std::exit(whole ? 0 : 1);
    };
    EXPECT_EXIT(importWithLittleMemory(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace app
