// The wireless table's file: ten fields per line, each followed by the separator.
#include "rvnq/wireless_file.h"

#include <gtest/gtest.h>

namespace {

using rvnq::WirelessRow;

TEST(WirelessFile, ExportWritesTenFieldsThatTheImportReadsBack) {
    // The empty ninth-from-last detail matters: the field before the telegram has no text but must
    // still be written, as ";;", or the telegram and the time would move one column to the left.
    WirelessRow row{"12345678", "5", "SIM", "27", "7", "Water", "L=0x0B, C=0x44", "", "7A 11 ", "10:30:15, 20.12.2026"};
    const std::string line = rvnq::file::exportLine(row, ";");
    EXPECT_EQ(line, "12345678;5;SIM;27;7;Water;L=0x0B, C=0x44;;7A 11 ;10:30:15, 20.12.2026;");
    const auto read = rvnq::file::parse(line + "\r\n" + line + "\r\n", ";");
    EXPECT_FALSE(read.tooManyFields);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[1], row);
    // A separator of several characters reads back too.
    EXPECT_EQ(rvnq::file::parse(rvnq::file::exportLine(row, "||"), "||").rows.at(0), row);
}

TEST(WirelessFile, ImportFillsTheFieldsItHasAndStopsAtALineWithTooMany) {
    // A field counts only once its separator has been read. Six separators fill columns 0 to 5,
    // and the columns without a field stay empty.
    const auto six = rvnq::file::parse("1;2;3;4;5;6;rest\n", ";");
    ASSERT_EQ(six.rows.size(), 1u);
    EXPECT_EQ(six.rows[0][5], "6");
    EXPECT_EQ(six.rows[0][6], "") << "text after the last separator is dropped";
    EXPECT_EQ(six.rows[0][9], "");

    // The third line has eleven fields, one more than a row holds. Reading ends there, so the good
    // line "c;" after it is not taken either.
    const auto tooMany = rvnq::file::parse("a;\nb;\n0;1;2;3;4;5;6;7;8;9;10;\nc;\n", ";");
    EXPECT_TRUE(tooMany.tooManyFields);
    ASSERT_EQ(tooMany.rows.size(), 2u) << "the lines before it stay";
    EXPECT_EQ(tooMany.rows[1][0], "b");

    const auto cut = rvnq::file::parse(std::string(100, 'x') + ";", ";");
    EXPECT_EQ(cut.rows.at(0)[0].size(), rvnq::file::kFieldLength);
    // An empty separator cannot divide a line, so the result is no rows.
    EXPECT_TRUE(rvnq::file::parse("a;b;", "").rows.empty());
}

TEST(WirelessFile, ImportTakesAsManyLinesAsTheTableHasRows) {
    std::string text;
    // With 130 lines and room for 128, numbers 0 to 127 are kept and the last two are counted as
    // left out.
    for (int i = 0; i < 130; ++i) text += std::to_string(i) + ";\r\n";
    const auto read = rvnq::file::parse(text, ";");
    ASSERT_EQ(read.rows.size(), static_cast<std::size_t>(rvnq::kMaxWirelessRows));
    EXPECT_EQ(read.rows.back()[0], "127");
    EXPECT_EQ(read.linesLeftOut, 2u);
}

}  // namespace
