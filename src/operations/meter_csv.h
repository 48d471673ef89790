#pragma once
// The meter table's text file: one line per table row, every cell followed by the export
// separator, lines ended by CR LF, no header. A cell that holds the separator, a double quote or a
// line break is quoted as RFC 4180 quotes it, and a cell that a spreadsheet would take for a
// formula gets a leading apostrophe; the import reads both forms back to the cell. Pure: texts in,
// texts out.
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
// A cell a spreadsheet would read as a formula or command: it starts with =, +, @, a tab, a '-'
// not followed by a digit, or the apostrophe that guards these.
bool startsLikeAFormula(std::string_view cell);
// The cell as written: guarded by an apostrophe when it starts like a formula, then quoted when it
// holds the separator, a double quote, CR or LF. A separator that is itself an apostrophe or a
// double quote turns that form off, since it would split the cell.
std::string exportCell(std::string_view cell, std::string_view separator);
// Every cell, as exportCell writes it, followed by the separator.
std::string exportLine(const std::vector<std::string>& cells, std::string_view separator);

struct ImportLine {
    std::vector<std::string> fields;  // at most kImportFields - 1, each at most kFieldLength characters
    bool tooManyFields = false;       // the line reached its 20th separator
};
// Text before each separator becomes a field (a quoted one unquoted, a guarded one without its
// apostrophe); text after the last separator is dropped.
ImportLine splitLine(std::string_view line, std::string_view separator);

// A whole file, fed in pieces of any size: its records (lines; with a one-character separator a
// quoted field may hold line breaks) become rows of fields as splitLine makes them. Only the rows
// an import can use are kept, the others are counted, so a file of any size costs little memory.
// A record that reaches its 20th separator ends the reading.
class ImportReader {
public:
    explicit ImportReader(std::string_view separator, std::size_t keptRows = kMaxImportedRows);
    void feed(std::string_view piece);
    // The end of the file: a last line without its line end counts.
    void finish();

    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    std::size_t rowsLeftOut() const { return leftOut_; }
    bool tooManyFields() const { return tooMany_; }
    // Nothing more of the file matters (too many fields).
    bool stopped() const { return tooMany_; }

private:
    void character(char c);
    void endField();
    void endRecord();

    std::string separator_;
    bool splits_;  // a one-character separator
    bool quoting_;
    std::size_t keptRows_;
    std::vector<std::vector<std::string>> rows_;
    std::size_t leftOut_ = 0;
    bool tooMany_ = false;
    // The record being read.
    std::vector<std::string> fields_;
    std::string field_;
    bool recordStarted_ = false;
    bool atFieldStart_ = true;
    bool inQuotes_ = false;
    bool quoteSeen_ = false;  // a quote inside quotes: the end, or the first of a doubled one
    bool afterCr_ = false;    // an LF right after it ends nothing more
};

// The lines of a file's text, ended by CR LF, LF or CR; a last line without an ending counts.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace ops::csv
