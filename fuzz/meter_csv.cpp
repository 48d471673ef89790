// Any bytes as an imported meter table file: split into lines and fields with a one-character
// separator taken from the input, line by line and as a whole file; fields never exceed their
// slots, rows never exceed the table and nothing is read past the text.
#include "operations/meter_csv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view separator(reinterpret_cast<const char*>(data), 1);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const auto& line : ops::csv::splitLines(text)) {
        const auto fields = ops::csv::splitLine(line, separator);
        if (fields.fields.size() >= static_cast<std::size_t>(ops::csv::kImportFields)) std::abort();
        for (const auto& f : fields.fields)
            if (f.size() > ops::csv::kFieldLength) std::abort();
        (void)ops::csv::exportValue(line, ',', '.');
    }
    // The whole text as a file, as the import reads it.
    ops::csv::ImportReader reader(separator);
    reader.feed(text);
    reader.finish();
    if (reader.rows().size() > static_cast<std::size_t>(ops::csv::kMaxImportedRows)) std::abort();
    for (const auto& row : reader.rows()) {
        if (row.size() >= static_cast<std::size_t>(ops::csv::kImportFields)) std::abort();
        for (const auto& f : row)
            if (f.size() > ops::csv::kFieldLength) std::abort();
    }
    return 0;
}
