// The event log's buttons: clear, save and print.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/event_log_panel.h"
#include "program.h"

namespace {

// Clicks the log window's buttons in a simulated program and compares the memo, the saved bytes
// and the printed calls with exact expectations. Each test starts from a fresh, logged-in program
// and fills the memo directly or through the window's log. A dialog's answer has to be set before
// the click that opens it, because the checks follow straight after the click.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogFixture : ::testing::Test {
    scenario::Program p;
    void SetUp() override { p.startLoggedIn(); }
    ui::Memo& memo() { return p.form().Memo_current; }
    void fill(int lines) {
        memo().clear();
        for (int i = 0; i < lines; ++i) memo().append("line " + std::to_string(i));
    }
};

TEST_F(LogFixture, ClearRemovesEveryLine) {
    fill(3);
    p.form().BitBtn5.userClick();
    EXPECT_TRUE(memo().lines().empty());
}

TEST_F(LogFixture, SaveWritesEveryLineWithCrLfAndReadsBackByteForByte) {
    memo().clear();
    memo().append("Respond: 68 03 03 68 ");
    // An empty line must leave a bare CR LF, and a lone CR must stay in front of its own CR LF. A
    // save that tidied line ends would change these bytes.
    memo().append("");
    memo().append("\r");
    memo().append("Vicenza, unit\xC3\xA0");  // UTF-8 "à" is one byte in the 8-bit file
    const std::string path = p.world.path("out/log.txt");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    p.world.dialogs().answerFile(path);
    p.form().BitBtn6.userClick();
    EXPECT_EQ(readBytes(path), "Respond: 68 03 03 68 \r\n\r\n\r\r\nVicenza, unit\xE0\r\n");
    EXPECT_EQ(memo().lines().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST_F(LogFixture, SaveProposesTheDataFolderFollowedDirectlyByTheName) {
    p.main().state().dataFolder = "/home/meters";  // no final separator
    p.world.dialogs().cancelFile();
    p.form().BitBtn6.userClick();
    ASSERT_FALSE(p.world.dialogs().fileDialogs().empty());
    const auto& shown = p.world.dialogs().fileDialogs().back();
    EXPECT_EQ(shown.dialog.folder, "/home/meters");
    EXPECT_EQ(shown.dialog.fileName, "/home/meters" "log.txt");
    EXPECT_EQ(shown.dialog.filter, "Text Files (*.txt)|*.txt");
    EXPECT_TRUE(shown.dialog.defaultExt.empty());
}

TEST_F(LogFixture, EmptyLogSavesAsEmptyFile) {
    memo().clear();
    const std::string path = p.world.path("empty.txt");
    p.world.dialogs().answerFile(path);
    p.form().BitBtn6.userClick();
    // readBytes returns an empty string for a missing file too, so existence needs its own check.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(readBytes(path), "");
}

TEST_F(LogFixture, FailedSaveLogsNoRightsAndKeepsTheOldFile) {
    namespace fs = std::filesystem;
    const std::string path = p.world.path("kept/log.txt");
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "old contents";
    fill(2);
    p.world.dialogs().answerFile(path);
    // A full disk is stood in for by a file size limit, which binds root as well.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it turns
    // into a failed write, and the program's own error handling runs.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    p.form().BitBtn6.userClick();
    // Limit and signal action hold for the whole process, so both go back before anything else
    // writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(p.lastLog(), "Can not write file, no rights...");
    EXPECT_EQ(readBytes(path), "old contents");
}

TEST_F(LogFixture, SaveIntoAMissingFolderLogsNoRights) {
    fill(1);
    p.world.dialogs().answerFile(p.world.path("no/such/folder/log.txt"));
    p.form().BitBtn6.userClick();
    EXPECT_EQ(p.lastLog(), "Can not write file, no rights...");
}

TEST_F(LogFixture, CancelledPrintPrintsNothing) {
    fill(2);
    p.world.printer().clear();
    p.form().BitBtn7.userClick();
    EXPECT_EQ(p.world.printer().calls().size(), 0u);
}

TEST_F(LogFixture, PrintPagesThirtyFiveLinesEachUnderAHeader) {
    struct Case {
        int lines;
        std::vector<std::size_t> linesPerPage;  // header excluded
    };
    // The first page takes 36 lines and the second 35, so 71 lines fill two pages and the 72nd
    // opens a third. An empty log still prints one page with only its header.
    const Case cases[] = {{0, {0}}, {35, {35}}, {36, {36}}, {37, {36, 1}}, {71, {36, 35}}, {72, {36, 35, 1}}};
    auto& printer = p.world.printer();
    printer.setPageSize(4960, 7016);
    printer.setTextHeight(50);
    for (const auto& c : cases) {
        fill(c.lines);
        printer.clear();
        p.world.dialogs().answerPrint(true);
        p.form().BitBtn7.userClick();
        auto pages = printer.pages();
        ASSERT_EQ(pages.size(), c.linesPerPage.size()) << c.lines << " lines";
        int next = 0;
        for (std::size_t page = 0; page < pages.size(); ++page) {
            ASSERT_EQ(pages[page].size(), c.linesPerPage[page] + 1) << c.lines << " lines, page " << page;
            EXPECT_EQ(pages[page][0].rfind("Print of log file ", 0), 0u);
            for (std::size_t l = 1; l < pages[page].size(); ++l)
                EXPECT_EQ(pages[page][l], "line " + std::to_string(next++));
        }
    }
}

TEST_F(LogFixture, PrintPlacesLinesInA4UnitsAtDoubleSpacing) {
    auto& printer = p.world.printer();
    printer.setPageSize(2100, 2970);  // 10 pixels a millimetre
    printer.setTextHeight(12);
    fill(37);
    printer.clear();
    p.world.dialogs().answerPrint(true);
    p.form().BitBtn7.userClick();
    std::vector<sim::PrintCall> draws;
    for (const auto& call : printer.calls())
        if (call.kind == sim::PrintCall::Kind::DrawText) draws.push_back(call);
    ASSERT_EQ(draws.size(), 37u + 2u);
    EXPECT_EQ(draws[0].x, 220);
    EXPECT_EQ(draws[0].y, 200);
    EXPECT_EQ(draws[0].text, "Print of log file " + p.world.locale().shortDate(p.world.clock().now()) + ", " +
                                 p.world.locale().longTime(p.world.clock().now()));
    EXPECT_EQ(draws[1].y, 300);           // line 0
    EXPECT_EQ(draws[36].y, 300 + 35 * 24);  // line 35, the last of page one
    EXPECT_EQ(draws[37].y, 200);          // the second header
    EXPECT_EQ(draws[38].text, "line 36");
    // Lines on the second page start one row lower, at 324. Rows 1 to 35 are left for them, which
    // is why it holds 35 lines and the first page 36.
    EXPECT_EQ(draws[38].y, 300 + 24);  // row 1
}

// Lines come through the window's log, as every part of the program writes them.
TEST_F(LogFixture, KeepsTheNewestTenThousandLinesAndSaysHowManyWent) {
    memo().clear();
    for (int i = 0; i < 25'000; ++i) p.main().log().append("line " + std::to_string(i));
    const auto& lines = memo().lines();
    EXPECT_LE(lines.size(), 10'000u);
    EXPECT_GT(lines.size(), 8'000u);
    const std::size_t dropped = 25'000 - (lines.size() - 1);
    EXPECT_EQ(lines.front(), "(" + std::to_string(dropped) + " older lines dropped)");
    EXPECT_EQ(lines[1], "line " + std::to_string(dropped));
    EXPECT_EQ(lines.back(), "line 24999");

    // Saving writes what the log holds, its note first.
    const std::string path = p.world.path("full.txt");
    p.world.dialogs().answerFile(path);
    p.form().BitBtn6.userClick();
    const std::string saved = readBytes(path);
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")), lines.front());
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), static_cast<std::ptrdiff_t>(lines.size()));

    // After Clear log the count starts again.
    p.form().BitBtn5.userClick();
    // One line over the limit is enough to bring the note back, and a count carried over from
    // before the clear would make its number too large.
    for (int i = 0; i < 10'001; ++i) p.main().log().append("again " + std::to_string(i));
    EXPECT_EQ(lines.front(), "(" + std::to_string(10'001 - (lines.size() - 1)) + " older lines dropped)");
}

// A telegram longer than the page goes on in the next printed rows, broken at blanks, and every
// row counts toward the 35 of a page: nothing of it is lost at the paper's edge.
TEST_F(LogFixture, PrintContinuesALongLineOnTheNextRowsOfThePage) {
    auto& printer = p.world.printer();
    printer.setPageSize(2100, 2970);  // 10 pixels a millimetre: rows of 1660 pixels between margins
    printer.setTextHeight(12);
    printer.setCharWidth(10);  // 166 characters a row
    std::string telegram = "Respond: ";
    // 9 + 150 * 3 = 459 characters: too many for two rows of 166, few enough for three.
    for (int i = 0; i < 150; ++i) telegram += "5A ";
    const std::string word(400, 'A');  // no blank to break at
    memo().clear();
    for (int i = 0; i < 32; ++i) memo().append("line " + std::to_string(i));
    memo().append(telegram);  // rows 32 to 34
    memo().append(word);      // rows 35 to 37: the first page ends after its first row
    memo().append("last");
    printer.clear();
    p.world.dialogs().answerPrint(true);
    p.form().BitBtn7.userClick();

    const auto pages = printer.pages();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 1u + 36u);
    ASSERT_EQ(pages[1].size(), 1u + 3u);
    // Index 0 is the header, so row 32 is element 33. Joined again, the three rows must give the
    // whole telegram, including the blanks they broke at.
    const std::vector<std::string> telegramRows(pages[0].begin() + 33, pages[0].begin() + 36);
    EXPECT_EQ(telegramRows[0] + telegramRows[1] + telegramRows[2], telegram);
    for (const auto& row : telegramRows) {
        EXPECT_LE(row.size(), 166u + 1u) << row;  // a row may end with the blank it broke at
        EXPECT_NE(row.front(), ' ') << row;
    }
    EXPECT_EQ(telegramRows[0].substr(0, 9), "Respond: ");
    EXPECT_EQ(telegramRows[1].substr(0, 3), "5A ") << "broken between two bytes";
    // Without a blank the word is cut at the full width, 166 + 166 + 68 = 400, and its first piece
    // takes row 35, the last of the page.
    EXPECT_EQ(pages[0][36], word.substr(0, 166));
    EXPECT_EQ(pages[1][1], word.substr(166, 166));
    EXPECT_EQ(pages[1][2], word.substr(332));
    EXPECT_EQ(pages[1][3], "last");
    // The middle row's text differs from the other draws, so one position is expected: 300 + 33 *
    // 24 = 1092.
    std::vector<int> rowsAt;
    for (const auto& call : printer.calls())
        if (call.kind == sim::PrintCall::Kind::DrawText && call.text == telegramRows[1])
            rowsAt.push_back(call.y);
    EXPECT_EQ(rowsAt, std::vector<int>{300 + 33 * 24}) << "a row of its own, at double spacing";
}

}  // namespace
