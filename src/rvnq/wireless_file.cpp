/*
 * Converts between table rows and separated text lines, cutting at each separator without trimming
 * or unquoting.
 */
#include "rvnq/wireless_file.h"

#include <algorithm>

#include "operations/meter_csv.h"

namespace rvnq::file {

std::string exportLine(const WirelessRow& cells, std::string_view separator) {
    std::string line;
    for (const auto& cell : cells) {
        line += cell;
        line += separator;
    }
    return line;
}

Import parse(std::string_view text, std::string_view separator) {
    Import out;
    // An empty separator would match at the same place again and again until the row was full, and
    // be reported as too many fields.
    if (separator.empty()) return out;
    const auto lines = ops::csv::splitLines(text);
    for (const auto& line : lines) {
        if (static_cast<int>(out.rows.size()) == kMaxWirelessRows) {
            // Surplus lines are counted but not parsed, so their field count cannot set
            // tooManyFields.
            ++out.linesLeftOut;
            continue;
        }
        WirelessRow row;
        std::size_t field = 0, start = 0;
        for (;;) {
            const auto at = line.find(separator, start);
            if (at == std::string::npos) break;
            if (field == row.size()) {
                out.tooManyFields = true;
                return out;
            }
            row[field++] = line.substr(start, std::min(at - start, kFieldLength));
            start = at + separator.size();
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace rvnq::file
