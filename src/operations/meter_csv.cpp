#include "operations/meter_csv.h"

#include <algorithm>

namespace ops::csv {

Separators separators(std::string_view exportSetting, std::string_view decimalSetting) {
    return {exportSetting.empty() ? std::string(kDefaultSeparator) : std::string(exportSetting),
            decimalSetting.empty() ? kDefaultDecimal : decimalSetting.front()};
}

std::string exportValue(std::string_view value, char systemDecimal, char decimal) {
    std::string out(value);
    for (char& c : out)
        if (c == systemDecimal || c == '.') c = decimal;
    return out;
}

std::string exportLine(const std::vector<std::string>& cells, std::string_view separator) {
    std::string line;
    for (const auto& cell : cells) {
        line += cell;
        line += separator;
    }
    return line;
}

ImportLine splitLine(std::string_view line, std::string_view separator) {
    ImportLine out;
    // Characters are compared with the whole setting, so a longer separator never matches.
    if (separator.size() != 1) return out;
    const char sep = separator.front();
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != sep) continue;
        if (static_cast<int>(out.fields.size()) == kImportFields - 1) {
            out.tooManyFields = true;
            return out;
        }
        out.fields.emplace_back(line.substr(start, std::min(i - start, kFieldLength)));
        start = i + 1;
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace ops::csv
