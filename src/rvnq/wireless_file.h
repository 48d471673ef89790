#pragma once
// The wireless table's text file: one line per data row, its ten cells each followed by the
// export separator, lines ended by CR LF, no header and no quoting. Pure: texts in, texts out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rvnq/wireless_rows.h"

namespace rvnq::file {

inline constexpr std::size_t kFieldLength = 64;  // characters kept of each imported field

std::string exportLine(const WirelessRow& cells, std::string_view separator);

struct Import {
    std::vector<WirelessRow> rows;  // at most kMaxWirelessRows
    // A line had more fields than the ten the export writes: the rows before it are kept.
    bool tooManyFields = false;
    std::size_t linesLeftOut = 0;  // lines beyond the table's rows
};
// Text before each separator becomes a field (text after the last one is dropped); missing
// fields leave empty cells. An empty separator reads nothing.
Import parse(std::string_view text, std::string_view separator);

}  // namespace rvnq::file
