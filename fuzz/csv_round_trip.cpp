// Any table of cells written as the meter table file and read back, in pieces of any size: every
// cell comes back as it was (formula starts, quotes, separators and line breaks included), within
// the file's limits of 19 cells a line and 64 characters a cell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "operations/meter_csv.h"

namespace {

// Byte 0: the separator; byte 1: the piece size of the reading. Then cells, ended by 00, and rows,
// ended by 01.
constexpr std::array<std::string_view, 5> kSeparators{";", ",", "\t", "|", "="};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view separator = kSeparators[data[0] % kSeparators.size()];
    const std::size_t piece = 1 + data[1] % 97;
    std::vector<std::vector<std::string>> table(1);
    std::string cell;
    for (std::size_t i = 2; i < size; ++i) {
        const auto b = static_cast<char>(data[i]);
        if (b == '\0' || b == '\x01') {
            if (table.back().size() < static_cast<std::size_t>(ops::csv::kImportFields) - 1)
                table.back().push_back(cell);
            cell.clear();
            if (b == '\x01' && table.size() < static_cast<std::size_t>(ops::csv::kMaxImportedRows))
                table.emplace_back();
        } else if (cell.size() < ops::csv::kFieldLength) {
            cell += b;
        }
    }

    std::string file;
    for (const auto& row : table) file += ops::csv::exportLine(row, separator) + "\r\n";
    ops::csv::ImportReader reader(separator);
    for (std::size_t at = 0; at < file.size(); at += piece)
        reader.feed(std::string_view(file).substr(at, piece));
    reader.finish();
    if (reader.tooManyFields() || reader.rowsLeftOut() != 0 || reader.rows() != table) std::abort();
    return 0;
}
