#include "operations/meter_csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ops {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MeterCsvLine, SplitsOnlyOnAOneCharacterSeparator) {
    EXPECT_THAT(csv::splitLine("11111111;5;", ";").fields, ElementsAre("11111111", "5"));
    EXPECT_THAT(csv::splitLine("11111111;5", ";").fields, ElementsAre("11111111"));
    EXPECT_THAT(csv::splitLine(";;x;", ";").fields, ElementsAre("", "", "x"));
    EXPECT_THAT(csv::splitLine("a;;b;;", ";;").fields, IsEmpty());
    EXPECT_EQ(csv::splitLine(std::string(70, 'k') + ";", ";").fields.at(0).size(), csv::kFieldLength);
}

TEST(MeterCsvLine, TwentiethSeparatorIsRefused) {
    const auto nineteen = csv::splitLine(std::string(19, ';'), ";");
    EXPECT_FALSE(nineteen.tooManyFields);
    EXPECT_EQ(nineteen.fields.size(), 19u);
    EXPECT_TRUE(csv::splitLine(std::string(20, ';'), ";").tooManyFields);
}

TEST(MeterCsvLine, ValueKeepsSignDigitsAndExponent) {
    EXPECT_EQ(csv::exportValue("12.5", '.', ','), "12,5");
    EXPECT_EQ(csv::exportValue("-3.0", '.', ','), "-3,0");
    EXPECT_EQ(csv::exportValue("1.5E-3", '.', ','), "1,5E-3");
    EXPECT_EQ(csv::exportValue("12,5", ',', '.'), "12.5");  // the table follows the system's separator
    const auto fallback = csv::separators("", "");
    EXPECT_EQ(fallback.field, ";");
    EXPECT_EQ(fallback.decimal, '.');
    EXPECT_THAT(csv::splitLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(csv::splitLines("a\r\n\r\n"), ElementsAre("a", ""));
}

// What a meter, a user or a hand-made file can put in a cell comes back as it was, and no cell
// can add a row or a formula to the file.
TEST(MeterCsvLine, ExportedCellsReadBackAsTheyWere) {
    const std::vector<std::string> nasty = {
        "",         "plain",     ";EVIL\r\n99999999;1;=1+1;", "=1+1",    "+1",      "@SUM(A1)", "\tx",
        "-x",       "-",         "-5",                       "'",       "'=x",     "''",       "\"",
        "a\"b\"",     "\"quoted\"", "line\nbreak",              "cr\ronly", "semi;",   ",comma",   "x'",
        std::string(64, '='),    std::string(63, 'q') + "\"",  "\xC2\x9B[2J"};
    // Two rows: a line has at most 19 cells.
    const std::vector<std::vector<std::string>> rows = {{nasty.begin(), nasty.begin() + 12},
                                                        {nasty.begin() + 12, nasty.end()}};
    for (const char* separator : {";", ",", "\t", "|", "="}) {
        csv::ImportReader reader(separator);
        for (const auto& row : rows) reader.feed(csv::exportLine(row, separator) + "\r\n");
        reader.finish();
        EXPECT_EQ(reader.rows(), rows) << "separator " << separator;
    }
    EXPECT_EQ(csv::exportLine({";EVIL\r\n99999999;1;=1+1;", "=1+1", "-x", "-5"}, ";"),
              "\";EVIL\r\n99999999;1;=1+1;\";'=1+1;'-x;-5;");
    EXPECT_EQ(csv::exportCell("say \"hi\"", ";"), "\"say \"\"hi\"\"\"");
    // A separator that is the guard or the quote itself leaves that form out rather than split cells.
    EXPECT_EQ(csv::exportCell("=1", "'"), "=1");
    EXPECT_EQ(csv::exportCell("a\"b", "\""), "a\"b");
}

TEST(MeterCsvLine, HandMadeQuotesAndGuardsAreRead) {
    EXPECT_THAT(csv::splitLine("\"a;b\";\"say \"\"hi\"\"\";'=1;'plain;x\"y;", ";").fields,
                ElementsAre("a;b", "say \"hi\"", "=1", "'plain", "x\"y"));
    EXPECT_THAT(csv::splitLine("\"open;", ";").fields, IsEmpty()) << "an unclosed quote holds the rest";
    EXPECT_THAT(csv::splitLine("\"x\"tail;", ";").fields, ElementsAre("xtail"));
}

// Pieces of any size, line ends of every kind, and only the rows that can be used are kept.
TEST(MeterCsvReader, KeepsTheUsableRowsAndCountsTheRest) {
    std::string file = "1;\"two\r\nlines\";\r\n2;\n3;\r4;";
    for (int i = 0; i < 300; ++i) file += "\r\n";
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, file.size()}) {
        csv::ImportReader reader(";", 3);
        for (std::size_t at = 0; at < file.size(); at += pieceSize)
            reader.feed(std::string_view(file).substr(at, pieceSize));
        reader.finish();
        ASSERT_EQ(reader.rows().size(), 3u) << pieceSize;
        EXPECT_THAT(reader.rows()[0], ElementsAre("1", "two\r\nlines")) << pieceSize;
        EXPECT_THAT(reader.rows()[2], ElementsAre("3")) << pieceSize;
        EXPECT_EQ(reader.rowsLeftOut(), 300u) << pieceSize;
    }
    csv::ImportReader refused(";");
    refused.feed("a;\r\n" + std::string(20, ';') + "\r\nb;\r\n");
    EXPECT_TRUE(refused.stopped());
    EXPECT_EQ(refused.rows().size(), 1u);
}

}  // namespace
}  // namespace ops
