// A log line broken into printed rows: the rows fit, break at blanks where they can, never split
// a character, and give the line back whole, whatever bytes it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/event_log_panel.h"

namespace app {
namespace {

int bytesWide(const std::string& text) {
    return static_cast<int>(text.size());
}

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += r;
    return out;
}

TEST(PrintedLines, RowsFitBreakAtBlanksAndGiveTheLineBack) {
    struct Case {
        std::string line;
        int width;
        std::vector<std::string> rows;
    };
    const std::string a2 = "\xC3\xA0";  // a two-byte character
    const Case cases[] = {
        {"", 10, {""}},
        {"68 1B 1B 68", 11, {"68 1B 1B 68"}},
        {"68 1B 1B 68 08", 9, {"68 1B 1B ", "68 08"}},
        {"ABCDEFGHIJ", 4, {"ABCD", "EFGH", "IJ"}},  // no blank in reach
        {"AB CDEFGHIJ", 4, {"AB ", "CDEF", "GHIJ"}},
        {a2 + a2 + a2, 3, {a2, a2, a2}},                                    // never half a character
        {"\x80\x80\x80\x80\x80", 2, {"\x80", "\x80", "\x80", "\x80\x80"}},  // no character starts: still ends
        {"no room", 0, {"no room"}},
    };
    for (const auto& c : cases) {
        const auto rows = printedLines(c.line, c.width, bytesWide);
        EXPECT_EQ(rows, c.rows) << c.line;
        EXPECT_EQ(joined(rows), c.line);
    }
}

}  // namespace
}  // namespace app
