#pragma once
// The meter table's text file: one line per table row, every cell followed by the export
// separator, lines ended by CR LF, no header and no quoting. Pure: texts in, texts out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ops::csv {

inline constexpr int kImportFields = 20;         // field slots per line; the 20th separator is refused
inline constexpr std::size_t kFieldLength = 64;  // characters kept of each field
inline constexpr int kMaxImportedRows = 126;     // what a 128-row table holds after an import
inline constexpr std::string_view kDefaultSeparator = ";";
inline constexpr char kDefaultDecimal = '.';

struct Separators {
    std::string field;  // written after every cell; only a one-character one splits on import
    char decimal;       // replaces the decimal point of the Value column on export
};
// The separators of the settings, with ";" and "." for empty settings.
Separators separators(std::string_view exportSetting, std::string_view decimalSetting);

// The Value cell as written: its decimal point (the system's separator the table shows, or a
// full stop) becomes `decimal`; signs, digits and exponents stay.
std::string exportValue(std::string_view value, char systemDecimal, char decimal);
// Every cell followed by the separator.
std::string exportLine(const std::vector<std::string>& cells, std::string_view separator);

struct ImportLine {
    std::vector<std::string> fields;  // at most kImportFields - 1, each at most kFieldLength characters
    bool tooManyFields = false;       // the line reached its 20th separator
};
// Text before each separator becomes a field; text after the last separator is dropped.
ImportLine splitLine(std::string_view line, std::string_view separator);

// The lines of a file's text, ended by CR LF, LF or CR; a last line without an ending counts.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace ops::csv
