#pragma once
// Small text helpers with the conversions the handlers rely on.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

bool equalsNoCase(std::string_view a, std::string_view b);
std::string trim(std::string_view s);
std::string upper(std::string_view s);

// Whole text as a decimal integer (optional sign, optional surrounding blanks,
// or "$"/"0x" hexadecimal as the original toolkit accepted); nullopt when it is not one.
std::optional<long long> parseInt(std::string_view s);
// parseInt with a default for bad text.
long long toIntDef(std::string_view s, long long def);
// Like parseInt but raises std::invalid_argument with the toolkit's message
// "'<text>' is not a valid integer value".
long long toInt(std::string_view s);

// One character of a text that may be UTF-8 or 8-bit: a well-formed UTF-8 sequence (2 to 4
// bytes), else a single byte. Control characters are C0 (00-1F), DEL (7F) and C1 (U+0080 to
// U+009F: C2 80..C2 9F in UTF-8, or a single byte 80..9F of 8-bit text), which a terminal may
// take for a command (C2 9B and 9B are CSI).
struct TextCharacter {
    std::size_t length;
    bool control;
};
TextCharacter characterAt(std::string_view text, std::size_t at);
bool hasControlCharacters(std::string_view text);
// Appends the text with every byte of each control character written as \xNN.
void appendEscapedControls(std::string& out, std::string_view text);

}  // namespace common
