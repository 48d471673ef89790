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

}  // namespace
}  // namespace ops
