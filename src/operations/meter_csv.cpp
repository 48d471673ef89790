/*
 * Writes table cells as separated text and reads such text back one character at a time. On export
 * exportCell adds the formula guard first and the quotes around it second; on import character()
 * removes the quotes and endField() then removes the guard. Both directions ask guards() and
 * quotes() about the separator, so a form that is off for writing is off for reading too. An
 * ImportReader takes its pieces through feed() and needs finish() after the last one.
 */
#include "operations/meter_csv.h"

#include <algorithm>

namespace ops::csv {

// Only the first character of the decimal setting counts.
Separators separators(std::string_view exportSetting, std::string_view decimalSetting) {
    return {exportSetting.empty() ? std::string(kDefaultSeparator) : std::string(exportSetting),
            decimalSetting.empty() ? kDefaultDecimal : decimalSetting.front()};
}

std::string exportValue(std::string_view value, char systemDecimal, char decimal) {
    std::string out(value);
    // With ',' as the system's separator and '.' as the wanted one, "1,5" and "1.5" both come out
    // as "1.5".
    for (char& c : out)
        if (c == systemDecimal || c == '.') c = decimal;
    return out;
}

namespace {

constexpr char kQuote = '"';
constexpr char kGuard = '\'';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool guards(std::string_view separator) { return separator.find(kGuard) == std::string_view::npos; }
bool quotes(std::string_view separator) { return separator.find(kQuote) == std::string_view::npos; }

}  // namespace

bool startsLikeAFormula(std::string_view cell) {
    if (cell.empty()) return false;
    switch (cell.front()) {
        case '=':
        case '+':
        case '@':
        case '\t':
        // The guard counts too: a cell that already starts with an apostrophe gets a second one,
        // and the import takes just one away.
        case kGuard:
            return true;
        case '-':
            // "-5" stays a number, while "-A1" and a lone "-" are guarded.
            return cell.size() < 2 || !isDigit(cell[1]);
        default:
            return false;
    }
}

std::string exportCell(std::string_view cell, std::string_view separator) {
    std::string text;
    if (guards(separator) && startsLikeAFormula(cell)) text += kGuard;
    text += cell;
    // Tested on the guarded text. With ";" the cell =a;b is written as "'=a;b", and a"b as "a""b".
    const bool quoted = quotes(separator) &&
                        (text.find_first_of("\"\r\n") != std::string::npos ||
                         (!separator.empty() && text.find(separator) != std::string::npos));
    if (!quoted) return text;
    std::string out(1, kQuote);
    for (char c : text) {
        out += c;
        if (c == kQuote) out += kQuote;
    }
    out += kQuote;
    return out;
}

std::string exportLine(const std::vector<std::string>& cells, std::string_view separator) {
    std::string line;
    for (const auto& cell : cells) {
        line += exportCell(cell, separator);
        // The last cell needs its separator too, since the import drops what follows the last one.
        line += separator;
    }
    return line;
}

// quoting_ is computed from splits_, so splits_ has to stay declared before it in the class.
ImportReader::ImportReader(std::string_view separator, std::size_t keptRows)
    : separator_(separator),
      // Characters are compared with the whole setting, so a longer separator never matches.
      splits_(separator.size() == 1),
      quoting_(splits_ && quotes(separator)),
      keptRows_(keptRows) {}

void ImportReader::feed(std::string_view piece) {
    for (char c : piece) {
        if (tooMany_) return;
        character(c);
    }
}

void ImportReader::finish() {
    if (tooMany_) return;
    // An unclosed quote ends with the file; a last line without its end is a record.
    inQuotes_ = quoteSeen_ = false;
    if (recordStarted_) endRecord();
}

void ImportReader::endField() {
    std::string field = std::move(field_);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    field_.clear();
    // The apostrophe goes only when the rest would have needed a guard: '=x becomes =x, while 'tis
    // keeps its own. This comes before the cut to length, so the guard does not cost a character.
    if (guards(separator_) && field.size() >= 2 && field.front() == kGuard &&
        startsLikeAFormula(std::string_view(field).substr(1)))
        field.erase(0, 1);
    if (field.size() > kFieldLength) field.resize(kFieldLength);
    fields_.push_back(std::move(field));
}

void ImportReader::endRecord() {
    // Text after the last separator is no field.
    field_.clear();
    inQuotes_ = quoteSeen_ = false;
    atFieldStart_ = true;
    if (rows_.size() < keptRows_)
        rows_.push_back(std::move(fields_));
    else
        ++leftOut_;
    fields_.clear();
    recordStarted_ = false;
}

void ImportReader::character(char c) {
    if (afterCr_) {
        // The flag outlives a call to feed, so a CR LF split between two pieces still ends one
        // record.
        afterCr_ = false;
        if (c == '\n') return;
    }
    // Rows past those kept are only counted: their record ends are found, their fields not kept.
    const bool keeping = rows_.size() < keptRows_;
    // One character more than a field keeps, so a guarded 64-character cell loses only its guard.
    const auto keep = [&](char k) {
        if (keeping && field_.size() <= kFieldLength) field_ += k;
    };
    // For "a""b"; the second quote waits here, the third makes the pair one kept quote, and the
    // last is followed by the separator, which closes the field and is then handled below.
    if (quoteSeen_) {
        quoteSeen_ = false;
        if (c == kQuote) {
            keep(kQuote);
            return;
        }
        inQuotes_ = false;  // that quote closed the field; c is read as outside it
    }
    if (inQuotes_) {
        if (c == kQuote)
            quoteSeen_ = true;
        else
            keep(c);
        return;
    }
    // An empty line ends a record as well and gives a row without fields.
    if (c == '\r' || c == '\n') {
        afterCr_ = c == '\r';
        endRecord();
        return;
    }
    recordStarted_ = true;
    // Without a one-character separator only the line ends matter, and each record becomes a row
    // without fields.
    if (!splits_) return;
    if (c == separator_.front()) {
        atFieldStart_ = true;
        if (!keeping) return;
        // 19 fields are stored when the 20th separator arrives.
        if (static_cast<int>(fields_.size()) == kImportFields - 1) {
            tooMany_ = true;
            return;
        }
        endField();
        return;
    }
    // A quote opens a quoted field only as its first character; in ab"c it is ordinary text.
    if (c == kQuote && quoting_ && atFieldStart_) {
        atFieldStart_ = false;
        inQuotes_ = true;
        return;
    }
    atFieldStart_ = false;
    keep(c);
}

ImportLine splitLine(std::string_view line, std::string_view separator) {
    ImportReader reader(separator, 1);
    reader.feed(line);
    // The line is all there is: what follows its last separator is dropped, also an open quote.
    ImportLine out;
    out.tooManyFields = reader.tooManyFields();
    if (!out.tooManyFields) {
        reader.finish();
        // An empty line has started no record, so there is no row and the fields stay empty.
        if (!reader.rows().empty()) out.fields = reader.rows().front();
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF is one ending, so "a\r\nb" gives two lines and not three.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace ops::csv
